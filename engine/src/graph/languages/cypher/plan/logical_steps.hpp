#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/step_match.hpp"
#include "graph/languages/cypher/plan/step_projection.hpp"

// The steps the planner keeps of a MATCH or OPTIONAL MATCH, a RETURN or WITH, a WHERE or FILTER, an ORDER BY, a
// SKIP or LIMIT, an UNWIND and a FINISH, as records of the plan's own: what the step matches, projects, tests, sorts by,
// counts or unwinds, and the one flag that tells the two kinds of each apart. A step is made from its clause when
// planning starts and refers to the clause's parts where the statement holds them, so a plan copies no part of a
// parsed statement; a pass that changes a step plans new parts, which the step then holds alone. The parts are
// never written through a step.
namespace tessel::graph::languages::cypher {

// What keeps a record's parts alive: the clause they were written in, shared with the statement (or made for the
// step alone), or the parts a pass planned, held by the step alone.
struct PartsHolder {
  std::shared_ptr<const void> holder;
  // The parts are a clause's as written, not ones a pass planned or a caller made whole from what the step ran.
  bool as_written = false;
  // The holder, where the parts are a clause's as written: its address tells one written clause from another
  // while the clause lives. None otherwise.
  const std::shared_ptr<const void>* written() const { return as_written ? &holder : nullptr; }
};

// What the records of the clauses no pass rewrites share (a CALL, a LOAD CSV, a CALL { }, a FINISH): each is
// made from its clause, whose parts `holder()` keeps alive, and compares by its parts, never by its holder.
class HeldRecord {
 public:
  const PartsHolder& holder() const { return holder_; }

 protected:
  // `holder` keeps the clause alive. `as_written` as for a match.
  HeldRecord(std::shared_ptr<const void> holder, bool as_written) : holder_{std::move(holder), as_written} {}

 private:
  PartsHolder holder_;
};

// What a kept MATCH or OPTIONAL MATCH matches. Invariant: `patterns_` and `path_assignments_` point into what
// `holder_` keeps alive, and so does `condition_` unless it is null (every match is kept).
class MatchStep {
 public:
  // The match a clause writes; `holder` keeps `clause` alive. `as_written`: the clause is the statement's (or
  // one made for the step alone), not one a caller made whole from what the step ran.
  MatchStep(std::shared_ptr<const void> holder, const MatchClause& clause, bool optional, bool as_written)
      : holder_{std::move(holder), as_written},
        patterns_(&clause.patterns),
        path_assignments_(&clause.path_assignments),
        condition_(clause.where_clause ? &clause.where_clause->predicate : nullptr),
        optional_(optional) {}
  // A match a pass planned, held by the step alone.
  MatchStep(StepMatch planned, bool optional) {
    auto own = std::make_shared<const StepMatch>(std::move(planned));
    patterns_ = &own->patterns;
    path_assignments_ = &own->path_assignments;
    condition_ = own->condition ? &*own->condition : nullptr;
    holder_.holder = std::move(own);
    optional_ = optional;
  }
  MatchParts parts() const { return MatchParts(*patterns_, *path_assignments_, condition_); }
  // An OPTIONAL MATCH keeps a row that finds no match, its new names null.
  bool optional() const { return optional_; }
  const PartsHolder& holder() const { return holder_; }
  bool operator==(const MatchStep& other) const;

 private:
  PartsHolder holder_;
  const std::vector<Pattern>* patterns_ = nullptr;
  const std::vector<PathAssignment>* path_assignments_ = nullptr;
  const Predicate* condition_ = nullptr;
  bool optional_ = false;
};

// What a kept RETURN or WITH projects: the items, DISTINCT and the condition on the projected rows (a RETURN's
// HAVING, a WITH's WHERE). Invariant: `items_` points into what `holder_` keeps alive, and so does `condition_`
// unless it is null.
class ProjectionStep {
 public:
  enum class Kind { Return, With };
  // The projection a clause writes; `holder` keeps `clause` alive. `as_written` as for a match.
  ProjectionStep(std::shared_ptr<const void> holder, const ReturnClause& clause, bool as_written)
      : holder_{std::move(holder), as_written},
        items_(&clause.items),
        condition_(clause.having ? &*clause.having : nullptr),
        distinct_(clause.distinct),
        kind_(Kind::Return) {}
  ProjectionStep(std::shared_ptr<const void> holder, const WithClause& clause, bool as_written)
      : holder_{std::move(holder), as_written},
        items_(&clause.items),
        condition_(clause.where_clause ? &clause.where_clause->predicate : nullptr),
        distinct_(clause.distinct),
        kind_(Kind::With) {}
  // A projection a pass planned, held by the step alone.
  ProjectionStep(StepProjection planned, Kind kind) {
    auto own = std::make_shared<const StepProjection>(std::move(planned));
    items_ = &own->items;
    condition_ = own->condition ? &*own->condition : nullptr;
    distinct_ = own->distinct;
    holder_.holder = std::move(own);
    kind_ = kind;
  }
  ProjectionParts parts() const { return ProjectionParts(*items_, distinct_, condition_); }
  // A RETURN ends the statement (or its arm) with its rows; a WITH hands them to the next step.
  Kind kind() const { return kind_; }
  const PartsHolder& holder() const { return holder_; }
  bool operator==(const ProjectionStep& other) const;

 private:
  PartsHolder holder_;
  const std::vector<ReturnItem>* items_ = nullptr;
  const Predicate* condition_ = nullptr;
  bool distinct_ = false;
  Kind kind_ = Kind::Return;
};

// What a kept WHERE or FILTER tests. Invariant: `condition_` points into what `holder_` keeps alive.
class ConditionStep {
 public:
  enum class Kind { Where, Filter };
  // The condition a clause writes; `holder` keeps it alive. `as_written` as for a match.
  ConditionStep(std::shared_ptr<const void> holder, const Predicate& condition, Kind kind, bool as_written)
      : holder_{std::move(holder), as_written}, condition_(&condition), kind_(kind) {}
  // A condition a pass planned, held by the step alone.
  ConditionStep(Predicate planned, Kind kind) {
    auto own = std::make_shared<const Predicate>(std::move(planned));
    condition_ = own.get();
    holder_.holder = std::move(own);
    kind_ = kind;
  }
  const Predicate& condition() const { return *condition_; }
  // A FILTER tests as a WHERE does; only what it was written as differs.
  Kind kind() const { return kind_; }
  const PartsHolder& holder() const { return holder_; }
  bool operator==(const ConditionStep& other) const;

 private:
  PartsHolder holder_;
  const Predicate* condition_ = nullptr;
  Kind kind_ = Kind::Where;
};

// The sort items of an ORDER BY, each with its direction, in the order they are written.
struct OrderParts {
  const std::vector<OrderItem>& items;
};

// What a kept ORDER BY sorts by. Invariant: `items_` points into what `holder_` keeps alive.
class OrderStep {
 public:
  // The items a clause writes; `holder` keeps `clause` alive. `as_written` as for a match.
  OrderStep(std::shared_ptr<const void> holder, const OrderByClause& clause, bool as_written)
      : holder_{std::move(holder), as_written}, items_(&clause.items) {}
  OrderParts parts() const { return OrderParts{*items_}; }
  const PartsHolder& holder() const { return holder_; }
  bool operator==(const OrderStep& other) const;

 private:
  PartsHolder holder_;
  const std::vector<OrderItem>* items_ = nullptr;
};

// What a kept SKIP or LIMIT counts: the expression giving the number of rows dropped or kept. Invariant: `count_`
// points into what `holder_` keeps alive.
class RowCountStep {
 public:
  enum class Kind { Skip, Limit };
  // The count a clause writes; `holder` keeps it alive. `as_written` as for a match.
  RowCountStep(std::shared_ptr<const void> holder, const Expression& count, Kind kind, bool as_written)
      : holder_{std::move(holder), as_written}, count_(&count), kind_(kind) {}
  const Expression& count() const { return *count_; }
  // A SKIP drops that many rows from the front; a LIMIT keeps that many.
  Kind kind() const { return kind_; }
  const PartsHolder& holder() const { return holder_; }
  bool operator==(const RowCountStep& other) const;

 private:
  PartsHolder holder_;
  const Expression* count_ = nullptr;
  Kind kind_ = Kind::Limit;
};

// What an UNWIND unwinds: the list expression and the name each element is bound to.
struct UnwindParts {
  const Expression& expression;
  const std::string& alias;
};

// What a kept UNWIND unwinds. Invariant: `expression_` and `alias_` point into what `holder_` keeps alive.
class UnwindStep {
 public:
  // The list and name a clause writes; `holder` keeps `clause` alive. `as_written` as for a match.
  UnwindStep(std::shared_ptr<const void> holder, const UnwindClause& clause, bool as_written)
      : holder_{std::move(holder), as_written}, expression_(&clause.expression), alias_(&clause.alias) {}
  UnwindParts parts() const { return UnwindParts{*expression_, *alias_}; }
  const PartsHolder& holder() const { return holder_; }
  bool operator==(const UnwindStep& other) const;

 private:
  PartsHolder holder_;
  const Expression* expression_ = nullptr;
  const std::string* alias_ = nullptr;
};

// A kept FINISH: it runs the statement and answers no rows, so it has no parts.
class FinishStep : public HeldRecord {
 public:
  // The FINISH a clause writes; `holder` keeps it alive. `as_written` as for a match.
  FinishStep(std::shared_ptr<const void> holder, bool as_written) : HeldRecord(std::move(holder), as_written) {}
  bool operator==(const FinishStep&) const { return true; }
};

// A kept step of record kind `Step` as its parts, or none. It holds the step's record alone and makes the parts
// where they are read: `view->patterns` reads one part, `*view` makes all of them. The record outlives it.
template <typename Step, typename Parts>
class KeptRecord {
 public:
  KeptRecord() = default;
  [[gnu::always_inline]] explicit KeptRecord(const Step* step) : step_(step) {}
  [[gnu::always_inline]] explicit operator bool() const { return step_ != nullptr; }
  [[gnu::always_inline]] bool has_value() const { return step_ != nullptr; }
  // Precondition (for every read): the view holds a record.
  [[gnu::always_inline]] Parts operator*() const { return step_->parts(); }
  struct Arrow {
    Parts parts;
    [[gnu::always_inline]] const Parts* operator->() const { return &parts; }
  };
  [[gnu::always_inline]] Arrow operator->() const { return Arrow{step_->parts()}; }

 protected:
  const Step* step_ = nullptr;
};

// A kept MATCH or OPTIONAL MATCH.
class KeptMatch : public KeptRecord<MatchStep, MatchParts> {
 public:
  using KeptRecord::KeptRecord;
  [[gnu::always_inline]] bool optional() const { return step_->optional(); }
};

// A kept RETURN or WITH.
class KeptProjection : public KeptRecord<ProjectionStep, ProjectionParts> {
 public:
  using KeptRecord::KeptRecord;
  // A RETURN's rows end the statement or its arm; a WITH's go on to the next step.
  [[gnu::always_inline]] bool returns() const { return step_->kind() == ProjectionStep::Kind::Return; }
};

// A kept ORDER BY.
using KeptOrder = KeptRecord<OrderStep, OrderParts>;
// A kept UNWIND.
using KeptUnwind = KeptRecord<UnwindStep, UnwindParts>;

// Whether a clause of kind `T` is planned as one of the records above (or the CALL record, call_step.hpp, the
// LOAD CSV record, load_csv_step.hpp, or the CALL { } record, call_subquery_step.hpp) rather than kept as written.
template <typename T>
inline constexpr bool is_logical_step_kind =
    std::is_same_v<T, MatchClause> || std::is_same_v<T, OptionalMatchClause> || std::is_same_v<T, ReturnClause> ||
    std::is_same_v<T, WithClause> || std::is_same_v<T, WhereClause> || std::is_same_v<T, FilterClause> ||
    std::is_same_v<T, OrderByClause> || std::is_same_v<T, SkipClause> || std::is_same_v<T, LimitClause> ||
    std::is_same_v<T, UnwindClause> || std::is_same_v<T, CallClause> || std::is_same_v<T, LoadCsvClause> ||
    std::is_same_v<T, FinishClause> || std::is_same_v<T, CallSubqueryClause>;

// The clause a step of the records above stands for, made anew: for the walks over syntax clauses (the columns of
// set-operation arms, the structural rendering). Copies every part.
Clause clause_of(const MatchStep& step);
Clause clause_of(const ProjectionStep& step);
Clause clause_of(const ConditionStep& step);
Clause clause_of(const OrderStep& step);
Clause clause_of(const RowCountStep& step);
Clause clause_of(const UnwindStep& step);
Clause clause_of(const FinishStep& step);

}  // namespace tessel::graph::languages::cypher
