#pragma once

#include <memory>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/logical_steps.hpp"

// The step the planner keeps of a CALL { } subquery, as a record of the plan's own: which names the body takes
// over from the row it runs for, and the body as written. The steps the planner makes of the body are the
// step's planned bodies (plan_step.hpp), made from this body and sharing its clauses through the record's
// holder. Made like the other records (logical_steps.hpp): it refers to the clause's parts where the statement
// holds them.
namespace tessel::graph::languages::cypher {

// What a kept CALL { } runs: how the body imports (the importing WITH of each arm, a scope list, every name in
// scope, or none) with the names it lists, and the body, whose clauses may open a chain of set operations.
// Every body ends with a RETURN (the parser refuses one that does not), so a subquery always joins the body's
// rows, and adds the columns they return, to the row it runs for.
struct CallSubqueryParts {
  const SubqueryImport& import;
  const CypherQuery& body;
};

// Invariant: `import_` and `body_` point into what `holder()` keeps alive.
class CallSubqueryStep : public HeldRecord {
 public:
  // The subquery a clause writes; `holder` keeps `clause` alive. `as_written` as for a match.
  CallSubqueryStep(std::shared_ptr<const void> holder, const CallSubqueryClause& clause, bool as_written)
      : HeldRecord(std::move(holder), as_written), import_(&clause.import), body_(&*clause.body) {}
  CallSubqueryParts parts() const { return CallSubqueryParts{*import_, *body_}; }
  bool operator==(const CallSubqueryStep& other) const;

 private:
  const SubqueryImport* import_ = nullptr;
  const CypherQuery* body_ = nullptr;
};

// A kept CALL { }.
class KeptCallSubquery : public KeptRecord<CallSubqueryStep, CallSubqueryParts> {
 public:
  using KeptRecord::KeptRecord;
  // What keeps the body alive, for the steps planned of it to share.
  const std::shared_ptr<const void>& body_holder() const { return step_->holder().holder; }
};

// The CALL { } clause the step stands for, made anew: the body is copied whole.
Clause clause_of(const CallSubqueryStep& step);

}  // namespace tessel::graph::languages::cypher
