#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/logical_steps.hpp"

// The step the planner keeps of a procedure CALL, as a record of the plan's own: the procedure as written, the
// arguments the call runs with and the YIELD items. Made like the other records (logical_steps.hpp): it refers
// to the clause's parts where the statement holds them. The arguments may be the planner's own instead: those
// it made of the statement's parameters for a call written without an argument list, or those the query-text
// step wrote in place of a text; the step then holds them alone, and the written ones stay as written.
namespace tessel::graph::languages::cypher {

// What a kept CALL runs: the procedure's name as written (the lookup and the messages read it), the arguments
// it runs with, and the YIELD items as written (none listed: every column of the procedure).
struct CallParts {
  const std::string& procedure_name;
  const PropertyList& arguments;
  const std::vector<YieldItem>& yield_items;
};

// Invariant: `procedure_name_`, `written_arguments_` and `yield_items_` point into what `holder()` keeps alive;
// `planned_arguments_`, where set, holds the arguments the call runs with in place of the written ones.
class CallStep : public HeldRecord {
 public:
  // The call a clause writes; `holder` keeps `clause` alive. `as_written` as for a match.
  CallStep(std::shared_ptr<const void> holder, const CallClause& clause, bool as_written)
      : HeldRecord(std::move(holder), as_written),
        procedure_name_(&clause.procedure_name),
        written_arguments_(&clause.parameters),
        yield_items_(&clause.yield_items),
        arguments_from_parameters_(clause.arguments_from_parameters) {}
  // The call `kept` runs with `arguments` in place of the written ones; the rest is shared with `kept`.
  CallStep(const CallStep& kept, PropertyList arguments)
      : CallStep(kept) {
    planned_arguments_ = std::make_shared<const PropertyList>(std::move(arguments));
  }
  CallParts parts() const {
    return CallParts{*procedure_name_, planned_arguments_ ? *planned_arguments_ : *written_arguments_, *yield_items_};
  }
  // Written without an argument list (`CALL proc`): the planner gives it the arguments it runs with.
  bool arguments_from_parameters() const { return arguments_from_parameters_; }
  // The arguments the planner gave the call in place of the written ones; none where it runs those written.
  const PropertyList* planned_arguments() const { return planned_arguments_.get(); }
  bool operator==(const CallStep& other) const;

 private:
  friend Clause clause_of(const CallStep& step);
  const std::string* procedure_name_ = nullptr;
  const PropertyList* written_arguments_ = nullptr;
  const std::vector<YieldItem>* yield_items_ = nullptr;
  std::shared_ptr<const PropertyList> planned_arguments_;
  bool arguments_from_parameters_ = false;
};

// A kept CALL.
class KeptCall : public KeptRecord<CallStep, CallParts> {
 public:
  using KeptRecord::KeptRecord;
  [[gnu::always_inline]] bool arguments_from_parameters() const { return step_->arguments_from_parameters(); }
  [[gnu::always_inline]] const PropertyList* planned_arguments() const { return step_->planned_arguments(); }
};

// The CALL clause the step stands for, made anew as written: the arguments written, not those planned.
Clause clause_of(const CallStep& step);

// Whether `call` is a kept CALL of a write procedure: the catalogue's write test on the name as written, so a
// name under the prefix "tessel." is not one. The write path runs what this holds for as a write, and the
// planner keeps a write out of the rewrites that must not see one; a prefixed write procedure goes the read
// way, whose clause dispatcher refuses it.
bool is_write_procedure_call(const KeptCall& call);

}  // namespace tessel::graph::languages::cypher
