#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"
#include "graph/languages/cypher/plan/call_step.hpp"
#include "graph/languages/cypher/plan/call_subquery_step.hpp"
#include "graph/languages/cypher/plan/fused_steps.hpp"
#include "graph/languages/cypher/plan/load_csv_step.hpp"
#include "graph/languages/cypher/plan/logical_steps.hpp"
#include "graph/languages/cypher/plan/match_hints.hpp"
#include "graph/languages/cypher/plan/pipeline_decisions.hpp"
#include "graph/languages/cypher/plan/step_match.hpp"
#include "graph/languages/cypher/plan/step_projection.hpp"
#include "graph/languages/cypher/plan/streaming_aggregate.hpp"
#include "graph/languages/cypher/plan/where_test.hpp"
#include "graph/languages/cypher/semantic/node_property_reads.hpp"
#include "graph/languages/cypher/semantic/statement_effects.hpp"

// The plan the operators run: the statement's header and its steps in order. A step is a record of the plan's
// own for a MATCH or OPTIONAL MATCH, a RETURN or WITH, a WHERE or FILTER, an ORDER BY, a SKIP or LIMIT, an
// UNWIND or a FINISH (logical_steps.hpp), a procedure CALL (call_step.hpp), a LOAD CSV (load_csv_step.hpp), a
// CALL { } subquery (call_subquery_step.hpp); a syntax clause of any other kind the planner kept as it was
// written; or a fused step that stands for a run of clauses. The
// parser makes only syntax clauses; only the planner makes the plan's records and fused steps: at the top of a statement, and in the bodies of CALL { }
// subqueries and in the arms of set operations, whose planned steps the step that keeps the clause holds
// (`PlannedBodies`). FOREACH bodies stay syntax clauses.
namespace tessel::graph::languages::cypher {

// A clause of a kind the plan has no record of (a write, a LOAD CSV, ...) as the statement wrote it.
// Shared, never written: with the parsed statement it came from (the parse
// cache's, kept alive by every plan that refers to it) or, for a clause a pass made anew, held by its steps
// alone. A copy of a plan copies the reference, not the clause.
struct WrittenClause {
  std::shared_ptr<const Clause> clause;
  bool operator==(const WrittenClause& other) const { return clause == other.clause || *clause == *other.clause; }
};

template <typename List>
struct StepVariantOf;
template <typename... Fused>
struct StepVariantOf<FusedStepList<Fused...>> {
  // A statement read at an instant has one plan, run under whatever filter the instant installs.
  static_assert((Fused::kTestsRowsUnderFilter && ...), "every fused step's operator tests rows under a row filter");
  using type = std::variant<WrittenClause, MatchStep, ProjectionStep, ConditionStep, OrderStep, RowCountStep,
                            UnwindStep, CallStep, LoadCsvStep, FinishStep, CallSubqueryStep, Fused...>;
};

// The alternatives of a step that are not fused: a clause kept as written and the plan's records of clauses.
template <typename T>
inline constexpr bool is_kept_step_alternative =
    std::is_same_v<T, WrittenClause> || std::is_same_v<T, MatchStep> || std::is_same_v<T, ProjectionStep> ||
    std::is_same_v<T, ConditionStep> || std::is_same_v<T, OrderStep> || std::is_same_v<T, RowCountStep> ||
    std::is_same_v<T, UnwindStep> || std::is_same_v<T, CallStep> || std::is_same_v<T, LoadCsvStep> ||
    std::is_same_v<T, FinishStep> || std::is_same_v<T, CallSubqueryStep>;
inline constexpr std::size_t kFirstFusedAlternative = 11;

struct Plan;
struct PlannedBodies;
class MatchListNames;

struct PlanStep {
  using Variant = StepVariantOf<FusedSteps>::type;
  Variant v;
  // How the step's aggregation streams, decided by the planner once the steps are final: on a RETURN or WITH
  // with the ORDER BY ... LIMIT that may follow it, on a fused node-scan aggregate over its RETURN. None where
  // it does not stream. It follows from the steps, so equality ignores it; a copy of the plan shares it.
  std::shared_ptr<const StreamingAggregate> streaming_aggregate;
  // What the clause pipeline does around the step, decided with the streaming aggregate; none where nothing is
  // decided (most steps). It follows from the steps, so equality ignores it; a copy of the plan shares it.
  std::shared_ptr<const PipelineDecisions> decided_pipeline;
  // The steps the planner made of the bodies the kept clause holds: a CALL { } body's, or each arm's of the
  // set-operation chain the clause opens. None where the planner left them, so that they run as written. Made
  // from the clause, so equality ignores it; a copy of the plan shares it.
  std::shared_ptr<const PlannedBodies> planned_bodies;
  // On a kept MATCH or OPTIONAL MATCH: the slot names of the patterns it runs (step_match_names.hpp), chosen once
  // the steps are final and shared with the other plans of the statement; none on every other step. They follow
  // from the clause, so equality ignores them; a copy of the plan shares them.
  std::shared_ptr<const MatchListNames> match_names;
  // What the planner found of a kept MATCH or OPTIONAL MATCH, on a fused MATCH aggregate the relationship
  // filters of the pattern it counts, and on a fused node scan the conditions moved into the node it scans (their
  // operators test them); empty on every other step. Compared and rendered
  // with the step, since a pass that sets it changes the plan.
  MatchHints match_hints;
  // On a kept grouping RETURN or WITH that a LIMIT follows directly, and on the fused node-scan aggregate that
  // takes such a RETURN's place: the projection makes at most this many groups, the first keys in the order they
  // are met. None on every other step. Compared and rendered with the step, like the MATCH hints.
  std::optional<std::uint64_t> group_limit;
  // The tests the planner prepared for the step's WHERE conditions that hold a membership test over fixed
  // members, at most one per slot; a condition with none runs as written. Compared and rendered with the step.
  std::vector<PreparedWhere> prepared_wheres;
  PlanStep() = default;
  template <typename T>
    requires(holds_as_alternative<std::remove_cvref_t<T>, Variant>)
  PlanStep(T&& step) : v(std::forward<T>(step)) {}  // NOLINT: built implicitly from a fused record
  // A clause the statement wrote, shared with the statement that holds it: a MATCH, OPTIONAL MATCH, RETURN,
  // WITH, WHERE, FILTER, ORDER BY, SKIP, LIMIT, UNWIND, CALL, LOAD CSV, FINISH or CALL { } becomes the plan's
  // record of it, which refers to the clause's parts.
  PlanStep(std::shared_ptr<const Clause> written) : v(kept_step_of(std::move(written), true)) {}  // NOLINT
  // A clause made for the step alone.
  PlanStep(Clause clause) : PlanStep(std::make_shared<const Clause>(std::move(clause))) {}  // NOLINT
  // A syntax record becomes the clause it is an alternative of.
  template <typename T>
    requires(holds_as_alternative<std::remove_cvref_t<T>, Clause::Variant>)
  PlanStep(T&& record) : PlanStep(Clause(std::forward<T>(record))) {}  // NOLINT: as a clause would be
  // Defined once in plan_step_lifetime.cpp, as the parsed records' are.
  PlanStep(const PlanStep& other);
  PlanStep(PlanStep&&) noexcept;
  PlanStep& operator=(const PlanStep& other);
  PlanStep& operator=(PlanStep&&) noexcept;
  ~PlanStep();

  const PipelineDecisions& pipeline() const { return decided_pipeline ? *decided_pipeline : kNothingDecided; }
  // The test prepared for one of the step's WHERE conditions; none when it runs as written.
  const WhereTest* prepared_where(WhereSlot slot) const {
    for (const PreparedWhere& prepared : prepared_wheres)
      if (prepared.slot == slot) return &prepared.test;
    return nullptr;
  }

  // The syntax clause the step runs, for a clause of a kind the plan has no record of: the one its caller made
  // whole (`plan_embedded_clause`), else the one written; none for the plan's records and for a fused step.
  // There is no writable access to either.
  [[gnu::always_inline]] const Clause* clause() const {
    return planned_clause_ ? planned_clause_.get() : written_clause();
  }
  // The clause as the statement wrote it, whatever the passes decided; none for the plan's records and for a
  // fused step.
  const Clause* written_clause() const {
    const auto* written = std::get_if<WrittenClause>(&v);
    return written != nullptr ? written->clause.get() : nullptr;
  }
  // The address of the clause the step runs as written: the one it keeps as written, or the one its record
  // refers to the parts of; none where it runs what a pass planned or its caller made whole, and for a fused
  // step. It tells which clauses a plan shares with its statement and reaches nothing of them.
  const void* written_source() const;
  // The clause the step runs (`clause()`), as the reference that keeps it alive: for the plans of the bodies it
  // holds, whose steps then share its records. Null for the plan's records and for a fused step.
  std::shared_ptr<const Clause> shared_clause() const {
    if (planned_clause_) return planned_clause_;
    const auto* written = std::get_if<WrittenClause>(&v);
    return written != nullptr ? written->clause : nullptr;
  }
  // The passes change what a step does through new records: each takes the parts the step runs (a copy),
  // changes them and plans them; the step then runs what was planned, and the clause as written stays as it was
  // written. Defined in step_replanning.cpp.
  // The patterns, named paths and WHERE of a kept MATCH or OPTIONAL MATCH. Precondition: the step keeps one.
  StepMatch planned_match() const;
  void plan_match(StepMatch match);
  // The items, DISTINCT and HAVING (a RETURN's) or WHERE (a WITH's). Precondition: the step keeps a RETURN or WITH.
  StepProjection planned_projection() const;
  void plan_projection(StepProjection projection);
  // What a kept WHERE or FILTER tests, or a kept MATCH's or OPTIONAL MATCH's WHERE. Precondition: the step keeps
  // one of those.
  void plan_condition(Predicate condition);
  // The arguments a kept CALL runs with in place of those written: those made of the statement's parameters for
  // a call written without an argument list, or the ones it runs with rewritten. Precondition: the step keeps a
  // CALL.
  void plan_call_arguments(PropertyList arguments);
  // A clause its caller made whole from what the step runs, with every text it queries by embedded before a
  // run (the query-text step); the passes plan records, not clauses. A clause of a kind the plan has a record
  // of becomes that record.
  void plan_embedded_clause(Clause clause);
  bool is_fused() const { return v.index() >= kFirstFusedAlternative; }
  // Whether the step keeps a clause of kind `T` (a MATCH, a WITH, an UNWIND, ...), asked without reading it:
  // of the kinds the plan has records of, whether the step is that record; false for a fused step.
  template <typename T>
    requires(holds_as_alternative<T, Clause::Variant>)
  bool keeps() const {
    if constexpr (std::is_same_v<T, MatchClause>) {
      return kept_required_match().has_value();
    } else if constexpr (std::is_same_v<T, OptionalMatchClause>) {
      const auto* match = std::get_if<MatchStep>(&v);
      return match != nullptr && match->optional();
    } else if constexpr (std::is_same_v<T, ReturnClause>) {
      return kept_return().has_value();
    } else if constexpr (std::is_same_v<T, WithClause>) {
      return kept_with().has_value();
    } else if constexpr (std::is_same_v<T, WhereClause>) {
      return kept_where_condition() != nullptr;
    } else if constexpr (std::is_same_v<T, FilterClause>) {
      return kept_condition() != nullptr && kept_where_condition() == nullptr;
    } else if constexpr (std::is_same_v<T, OrderByClause>) {
      return kept_order().has_value();
    } else if constexpr (std::is_same_v<T, SkipClause>) {
      return kept_skip() != nullptr;
    } else if constexpr (std::is_same_v<T, LimitClause>) {
      return kept_limit() != nullptr;
    } else if constexpr (std::is_same_v<T, UnwindClause>) {
      return kept_unwind().has_value();
    } else if constexpr (std::is_same_v<T, CallClause>) {
      return kept_call().has_value();
    } else if constexpr (std::is_same_v<T, LoadCsvClause>) {
      return kept_load_csv().has_value();
    } else if constexpr (std::is_same_v<T, FinishClause>) {
      return kept_finish();
    } else if constexpr (std::is_same_v<T, CallSubqueryClause>) {
      return kept_call_subquery().has_value();
    } else {
      return as<T>() != nullptr;
    }
  }
  // Each view below tests the step's kind once, so a caller tests and reads in one call; a view holds the
  // record it found and nothing is read of it until the caller reads a part. The views are read in every pass
  // over every step, so they are kept inline where they are read.
  // What a kept MATCH or OPTIONAL MATCH matches, as planned; none for any other step.
  [[gnu::always_inline]] KeptMatch kept_match() const { return KeptMatch(std::get_if<MatchStep>(&v)); }
  // The same for a kept MATCH alone, not an OPTIONAL MATCH.
  [[gnu::always_inline]] KeptMatch kept_required_match() const {
    const auto* match = std::get_if<MatchStep>(&v);
    return KeptMatch(match != nullptr && !match->optional() ? match : nullptr);
  }
  // What a kept RETURN or WITH projects, as planned: the items, DISTINCT, and as the condition a RETURN's HAVING
  // or a WITH's WHERE; none for any other step.
  [[gnu::always_inline]] KeptProjection kept_projection() const {
    return KeptProjection(std::get_if<ProjectionStep>(&v));
  }
  // The same for a kept RETURN alone (its condition the HAVING), and for a kept WITH alone (its WHERE).
  [[gnu::always_inline]] KeptProjection kept_return() const { return kept_projection_of(ProjectionStep::Kind::Return); }
  [[gnu::always_inline]] KeptProjection kept_with() const { return kept_projection_of(ProjectionStep::Kind::With); }
  // What a kept WHERE or FILTER tests, as planned; none for any other step.
  [[gnu::always_inline]] const Predicate* kept_condition() const {
    const auto* condition = std::get_if<ConditionStep>(&v);
    return condition != nullptr ? &condition->condition() : nullptr;
  }
  // The same for a kept WHERE alone, not a FILTER.
  [[gnu::always_inline]] const Predicate* kept_where_condition() const {
    const auto* condition = std::get_if<ConditionStep>(&v);
    return condition != nullptr && condition->kind() == ConditionStep::Kind::Where ? &condition->condition()
                                                                                  : nullptr;
  }
  // What a kept ORDER BY sorts by, its items in the order written; none for any other step.
  [[gnu::always_inline]] KeptOrder kept_order() const { return KeptOrder(std::get_if<OrderStep>(&v)); }
  // How many rows a kept SKIP drops, and how many a kept LIMIT keeps; none for any other step.
  [[gnu::always_inline]] const Expression* kept_skip() const { return kept_row_count(RowCountStep::Kind::Skip); }
  [[gnu::always_inline]] const Expression* kept_limit() const { return kept_row_count(RowCountStep::Kind::Limit); }
  // What a kept UNWIND unwinds and the name it binds; none for any other step.
  [[gnu::always_inline]] KeptUnwind kept_unwind() const { return KeptUnwind(std::get_if<UnwindStep>(&v)); }
  // What a kept procedure CALL runs: the procedure, the arguments it runs with (the planner's where it made
  // them) and the YIELD items; none for any other step.
  [[gnu::always_inline]] KeptCall kept_call() const { return KeptCall(std::get_if<CallStep>(&v)); }
  // What a kept LOAD CSV reads: the source, the name of each record, the headers and the field terminator; none
  // for any other step.
  [[gnu::always_inline]] KeptLoadCsv kept_load_csv() const { return KeptLoadCsv(std::get_if<LoadCsvStep>(&v)); }
  // Whether the step is a kept FINISH, which has no parts to read.
  [[gnu::always_inline]] bool kept_finish() const { return std::holds_alternative<FinishStep>(v); }
  // What a kept CALL { } runs: how its body imports and the body as written (the planner's steps of it are the
  // step's planned bodies); none for any other step.
  [[gnu::always_inline]] KeptCallSubquery kept_call_subquery() const {
    return KeptCallSubquery(std::get_if<CallSubqueryStep>(&v));
  }
  // A syntax record reaches into the clause kept as written; a fused record is the step itself. The kinds the
  // plan has records of are never reached as syntax: their views read the records.
  template <typename T>
    requires(!is_logical_step_kind<T>)
  const T* as() const {
    if constexpr (holds_as_alternative<T, Clause::Variant>) {
      const Clause* c = clause();
      return c != nullptr ? c->as<T>() : nullptr;
    } else {
      return std::get_if<T>(&v);
    }
  }
  // A fused record is the plan's own; a syntax record is never reached for writing.
  template <typename T>
    requires(!holds_as_alternative<T, Clause::Variant>)
  T* as() {
    return std::get_if<T>(&v);
  }
  // Calls `f` with the fused record the step is; a syntax step never reaches `f`, so callers ask `is_fused`
  // first. One visit per step: what the step's operator then does per row is its own.
  template <typename F>
  decltype(auto) visit_fused(F&& f) const {
    return std::visit(
        [&](const auto& x) -> decltype(auto) {
          if constexpr (is_kept_step_alternative<std::decay_t<decltype(x)>>) {
            // What `f` gives for any fused step: the first in the list stands for them all.
            using Result =
                decltype(f(std::declval<const std::variant_alternative_t<kFirstFusedAlternative, Variant>&>()));
            if constexpr (!std::is_void_v<Result>) return Result{};
          } else {
            return f(x);
          }
        },
        v);
  }
  bool operator==(const PlanStep& other) const;

 private:
  // The plan's record of a clause of a kind it has one for, else the clause kept as written. `as_written`: the
  // clause is the statement's or made for the step alone, not made whole from what the step ran.
  static Variant kept_step_of(std::shared_ptr<const Clause> clause, bool as_written);
  [[gnu::always_inline]] KeptProjection kept_projection_of(ProjectionStep::Kind kind) const {
    const auto* projection = std::get_if<ProjectionStep>(&v);
    return KeptProjection(projection != nullptr && projection->kind() == kind ? projection : nullptr);
  }
  [[gnu::always_inline]] const Expression* kept_row_count(RowCountStep::Kind kind) const {
    const auto* count = std::get_if<RowCountStep>(&v);
    return count != nullptr && count->kind() == kind ? &count->count() : nullptr;
  }
  // What the step runs in place of a clause kept as written, made whole by its caller. None where the step
  // runs the clause as written. A copy of the plan shares it.
  std::shared_ptr<const Clause> planned_clause_;
};

// A step of the plan's own that tests `condition` on the rows reaching it, as a WHERE written there would.
PlanStep condition_step(Predicate condition);
// A step of the plan's own that projects `projection` as a RETURN written there would, its condition the HAVING.
PlanStep return_step(StepProjection projection);

// The sort items of a kept ORDER BY step; none for any other step.
inline const std::vector<OrderItem>* sort_items_of(const PlanStep& step) {
  const KeptOrder order = step.kept_order();
  return order ? &order->items : nullptr;
}

// Grows `scope` by the names the step brings into it, as `grow_scope_by` of the clause it stands for would; a
// fused OPTIONAL MATCH aggregate leaves the scope its WITH or RETURN leaves, any other fused step adds none. For
// the walks over clause lists that take any list of steps.
std::expected<void, std::string> grow_scope_by(const PlanStep& step, std::vector<std::string>& scope,
                                               const std::vector<std::string>& kept_across_with);

// The syntax clause a step that is not fused stands for: the one kept as written, or one made anew from the
// plan's record; none for a fused step. For the walks over syntax clauses and the structural rendering.
std::optional<Clause> clause_standing_for(const PlanStep& step);

// The projection a fused step projects its rows as, for the walks that ask what a step projects (which names
// end there, how it reads a node); none for a syntax step and for a fused step that declares no `projected`.
const StepProjection* fused_projection(const PlanStep& step);

struct PlannedBody {
  std::vector<PlanStep> steps;
};

// What the planner made of the bodies of a kept clause, each planned after its own passes: the one body of a
// CALL { }, or the own clauses of each arm of a set-operation chain (up to the next set operation), in the order
// the chain runs them. Every arm of a planned chain has its body.
struct PlannedBodies {
  std::vector<PlannedBody> bodies;
};

// The planned steps of the step's body at `index` (0 for a CALL { } body, the arm's place in a set-operation
// chain); none where the planner left the bodies as written.
const std::vector<PlanStep>* planned_body(const PlannedBodies* planned, std::size_t index);

struct Plan : StatementHeader {
  std::vector<PlanStep> steps;
  // The statement is a set operation whose arms the planner found to agree on their columns and then planned
  // each as a statement of its own; the first arm's RETURN may be fused away, so its columns are not read again.
  bool arms_planned = false;
  // What the drivers check before a run, carried from the bound statement by the planner (a body's plan, run
  // only inside its statement's, carries none). It follows from the statement, so equality ignores it.
  semantic::StatementEffects effects;
  // The node properties the statement reads by type, whose columns the driver decodes side by side before the
  // run. Carried from the statement like `effects`, so equality ignores it.
  std::vector<semantic::NodePropertyRead> node_property_reads;
  bool operator==(const Plan& other) const;
};

// The statement as the plan the planner's passes start from: every clause a step, nothing decided around it yet.
// The steps share the statement's clauses and keep the statement alive; the header is the plan's own.
Plan plan_of_statement(StatementHeader header, std::shared_ptr<const CypherQuery> statement);
// A statement nothing else holds: its clauses become the plan's.
Plan plan_of_statement(CypherQuery query);
// Each clause kept as a step, nothing decided around it yet (`steps_as_written` for a body that runs unplanned).
std::vector<PlanStep> steps_of_clauses(const std::vector<Clause>& clauses);
// The clauses of a statement nested in what `owner` keeps alive (a CALL { } body, a set-operation arm up to the
// next set operation), as steps that share them with the clause holding them.
std::vector<PlanStep> steps_sharing(const std::shared_ptr<const void>& owner, const CypherQuery& nested,
                                    bool up_to_set_operation);

// A chain of set operations nests to the right: each arm holds the rest of the statement, so the next set
// operation is among its clauses (none for the last arm), and the arm's own clauses are those before it.
const UnionClause* next_set_operation(const UnionClause& arm);
UnionClause* next_set_operation(UnionClause& arm);
std::vector<Clause> arm_own_clauses(const UnionClause& arm);

// The kept syntax clauses in order, without the fused steps: for the walks over a statement's clauses whose
// answer no fused step changes (the columns of set-operation arms).
std::vector<Clause> syntax_clauses(const std::vector<PlanStep>& steps);

// The structural one-line rendering of steps: a syntax step renders as its clause does.
std::string render_step(const PlanStep& step);
std::string render_steps(const std::vector<PlanStep>& steps);

}  // namespace tessel::graph::languages::cypher
