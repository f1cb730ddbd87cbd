/*
 * Turns parsed clauses into plan steps and answers what later walks ask of a step: the clause it
 * stands for, the names it adds to the scope, and its one-line text. Clauses enter through the
 * `PlanStep` constructors, where `kept_step_of` picks the record for each kind. Steps built from a
 * shared statement point into it and keep it alive, while `steps_of_clauses` copies instead. Going
 * back, `clause_standing_for` rebuilds syntax from a record, and both `syntax_clauses` and
 * `render_step` rely on it. Fused steps stand for no clause, so the walks handle them separately
 * or leave them out.
 */
#include "graph/languages/cypher/plan/plan_step.hpp"

#include "graph/languages/cypher/plan/fused_step_rendering.hpp"

#include "graph/languages/cypher/parser/output_columns.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"

// The structural rendering of the records fused steps share; each step renders itself in its operator's file.
namespace tessel::graph::languages::cypher {

// Whatever is not `Outgoing` prints as "Incoming", so a new enumerator needs a branch of its own
// here; the overload below works the same way for "Location".
void put(std::string& out, AnchorDirection d) { out += d == AnchorDirection::Outgoing ? "Outgoing" : "Incoming"; }
void put(std::string& out, SpatialProbeKind k) { out += k == SpatialProbeKind::Location ? "Location" : "Centroid"; }

// Written as a bare tuple with no record name: item 2 with limit 10 starts "(2, ", then gives the
// descending flag, then ends ", 10)".
void put(std::string& out, const AggregateOrder& x) {
  out += '(' + std::to_string(x.item) + ", ";
  render_detail::put(out, x.descending);
  out += ", " + std::to_string(x.limit) + ')';
}

void put(std::string& out, const FusedSortKey& k) {
  render_detail::Rec(out, "FusedSortKey")
      .f("expression", k.expression)
      .f("ascending", k.ascending)
      .f("nulls", k.nulls)
      .f("return_item", k.return_item);
}

void put(std::string& out, const AggregateTopK& k) {
  render_detail::Rec(out, "AggregateTopK").f("limit", k.limit).f("descending", k.descending);
}

void put(std::string& out, const ChainGroupKey& k) {
  render_detail::Rec(out, "ChainGroupKey")
      .f("position", k.position)
      .f("key", k.key)
      .f("key_alias", k.key_alias)
      .f("key_first", k.key_first);
}

void put(std::string& out, const StepMatch& m) {
  render_detail::Rec(out, "StepMatch")
      .f("patterns", m.patterns)
      .f("path_assignments", m.path_assignments)
      .f("condition", m.condition);
}

// The condition prints under the same label whether it is a RETURN's HAVING or a WITH's WHERE;
// this text does not tell the two apart.
void put(std::string& out, const StepProjection& p) {
  render_detail::Rec(out, "StepProjection").f("items", p.items).f("distinct", p.distinct).f("condition", p.condition);
}

void put(std::string& out, const ValidAtJoin& j) {
  render_detail::Rec(out, "ValidAtJoin")
      .f("match", j.match)
      .f("condition", j.condition)
      .f("var", j.var)
      .f("label", j.label)
      .f("instant", j.instant)
      .f("named_bounds", j.named_bounds)
      .f("residual", j.residual)
      .f("count_alias", j.count_alias);
}

// `written` is bound before `clause` is moved from, and the tests and part references below go
// through it. The move hands over ownership without moving the clause itself, so those references
// stay valid inside the new record. A new record kind needs a branch here; without one its clauses
// fall through to `WrittenClause`.
PlanStep::Variant PlanStep::kept_step_of(std::shared_ptr<const Clause> clause, bool as_written) {
  const Clause& written = *clause;
  if (const auto* match = written.as<MatchClause>()) return MatchStep(std::move(clause), *match, false, as_written);
  // An OPTIONAL MATCH wraps an ordinary match, so it shares the `MatchStep` record and differs by
  // the `true` flag, which `optional()` and `keeps` tell it by.
  if (const auto* optional = written.as<OptionalMatchClause>())
    return MatchStep(std::move(clause), optional->match, true, as_written);
  if (const auto* ret = written.as<ReturnClause>()) return ProjectionStep(std::move(clause), *ret, as_written);
  if (const auto* with = written.as<WithClause>()) return ProjectionStep(std::move(clause), *with, as_written);
  if (const auto* where = written.as<WhereClause>())
    return ConditionStep(std::move(clause), where->predicate, ConditionStep::Kind::Where, as_written);
  // A FILTER holds its predicate one level deeper, inside a WHERE; the kind passed here is what
  // keeps `kept_where_condition` from answering for it.
  if (const auto* filter = written.as<FilterClause>())
    return ConditionStep(std::move(clause), filter->where.predicate, ConditionStep::Kind::Filter, as_written);
  if (const auto* order = written.as<OrderByClause>()) return OrderStep(std::move(clause), *order, as_written);
  if (const auto* skip = written.as<SkipClause>())
    return RowCountStep(std::move(clause), skip->count, RowCountStep::Kind::Skip, as_written);
  if (const auto* limit = written.as<LimitClause>())
    return RowCountStep(std::move(clause), limit->count, RowCountStep::Kind::Limit, as_written);
  if (const auto* unwind = written.as<UnwindClause>()) return UnwindStep(std::move(clause), *unwind, as_written);
  if (const auto* call = written.as<CallClause>()) return CallStep(std::move(clause), *call, as_written);
  if (const auto* load = written.as<LoadCsvClause>()) return LoadCsvStep(std::move(clause), *load, as_written);
  if (written.as<FinishClause>()) return FinishStep(std::move(clause), as_written);
  if (const auto* subquery = written.as<CallSubqueryClause>())
    return CallSubqueryStep(std::move(clause), *subquery, as_written);
  // Set operations end up here, among other kinds, so `as<UnionClause>()` can still reach them
  // through `clause()`.
  return WrittenClause{std::move(clause)};
}

// `statement` must not be null. Its clauses are only referred to, so they must not change while a
// plan uses them.
Plan plan_of_statement(StatementHeader header, std::shared_ptr<const CypherQuery> statement) {
  Plan plan;
  static_cast<StatementHeader&>(plan) = std::move(header);
  plan.steps.reserve(statement->clauses.size());
  // Each pointer shares ownership of the whole statement but addresses one clause in it. Three
  // clauses give three steps and no clause copies, and any one surviving step keeps all three
  // clauses alive.
  for (const Clause& clause : statement->clauses)
    plan.steps.emplace_back(std::shared_ptr<const Clause>(statement, &clause));
  return plan;
}

// The header is moved out first because the query becomes const once it is shared. That move takes
// only the base part, so the clauses are still whole when the second move takes them.
Plan plan_of_statement(CypherQuery query) {
  StatementHeader header = std::move(static_cast<StatementHeader&>(query));
  return plan_of_statement(std::move(header), std::make_shared<const CypherQuery>(std::move(query)));
}

// Every clause is copied into an allocation of its own, so the list passed in may be destroyed
// afterwards.
std::vector<PlanStep> steps_of_clauses(const std::vector<Clause>& clauses) {
  return {clauses.begin(), clauses.end()};
}

// `nested` must live inside what `owner` keeps alive, since the steps hold plain addresses into it
// under the owner's reference count. For MATCH, RETURN, UNION, the flag set gives two steps;
// unset, it gives three, the last keeping the set operation as written.
std::vector<PlanStep> steps_sharing(const std::shared_ptr<const void>& owner, const CypherQuery& nested,
                                    bool up_to_set_operation) {
  std::vector<PlanStep> steps;
  steps.reserve(nested.clauses.size());
  for (const Clause& clause : nested.clauses) {
    if (up_to_set_operation && clause.as<UnionClause>() != nullptr) break;
    steps.emplace_back(std::shared_ptr<const Clause>(owner, &clause));
  }
  return steps;
}

// Calling this again on each result walks the chain until it returns null at the last arm. The
// result points into the arm's clause list, so changing that list can invalidate it.
const UnionClause* next_set_operation(const UnionClause& arm) {
  for (const Clause& clause : arm.query->clauses)
    if (const auto* next = clause.as<UnionClause>()) return next;
  return nullptr;
}

UnionClause* next_set_operation(UnionClause& arm) {
  for (Clause& clause : arm.query->clauses)
    if (auto* next = clause.as<UnionClause>()) return next;
  return nullptr;
}

// Copies the clauses before the first set operation, the same stopping point as `steps_sharing`
// with its flag set, so both see the same arm. An arm that starts with a set operation gives an
// empty list.
std::vector<Clause> arm_own_clauses(const UnionClause& arm) {
  std::vector<Clause> own;
  for (const Clause& clause : arm.query->clauses) {
    if (clause.as<UnionClause>()) break;
    own.push_back(clause);
  }
  return own;
}

// Null stands both for bodies never planned and for an index past the end; a planned body with no
// steps gives a pointer to an empty list instead.
const std::vector<PlanStep>* planned_body(const PlannedBodies* planned, std::size_t index) {
  if (planned == nullptr || index >= planned->bodies.size()) return nullptr;
  return &planned->bodies[index].steps;
}

// Every record kind needs a branch here. The last branch takes steps without a holder: a clause
// kept as written gives its address, and a fused step gives null through `written_clause`. When
// `planned_clause_` is set, no branch applies and the null holder gives the answer.
const void* PlanStep::written_source() const {
  const PartsHolder* holder = nullptr;
  if (const auto* match = std::get_if<MatchStep>(&v)) holder = &match->holder();
  else if (const auto* projection = std::get_if<ProjectionStep>(&v)) holder = &projection->holder();
  else if (const auto* condition = std::get_if<ConditionStep>(&v)) holder = &condition->holder();
  else if (const auto* order = std::get_if<OrderStep>(&v)) holder = &order->holder();
  else if (const auto* count = std::get_if<RowCountStep>(&v)) holder = &count->holder();
  else if (const auto* unwind = std::get_if<UnwindStep>(&v)) holder = &unwind->holder();
  else if (const auto* call = std::get_if<CallStep>(&v)) holder = &call->holder();
  else if (const auto* load = std::get_if<LoadCsvStep>(&v)) holder = &load->holder();
  else if (const auto* finish = std::get_if<FinishStep>(&v)) holder = &finish->holder();
  else if (const auto* subquery = std::get_if<CallSubqueryStep>(&v)) holder = &subquery->holder();
  else if (!planned_clause_) return written_clause();
  if (holder == nullptr) return nullptr;
  const std::shared_ptr<const void>* written = holder->written();
  return written != nullptr ? written->get() : nullptr;
}

// The result is the caller's own, so changing or moving from it leaves the step intact. `clause()`
// is asked first and prefers a clause made whole by the caller over the written one. A record kind
// missing from this list would look like a fused step to callers.
std::optional<Clause> clause_standing_for(const PlanStep& step) {
  if (const Clause* clause = step.clause()) return copy_with_stack_guard(*clause);
  if (const auto* match = std::get_if<MatchStep>(&step.v)) return clause_of(*match);
  if (const auto* projection = std::get_if<ProjectionStep>(&step.v)) return clause_of(*projection);
  if (const auto* condition = std::get_if<ConditionStep>(&step.v)) return clause_of(*condition);
  if (const auto* order = std::get_if<OrderStep>(&step.v)) return clause_of(*order);
  if (const auto* count = std::get_if<RowCountStep>(&step.v)) return clause_of(*count);
  if (const auto* unwind = std::get_if<UnwindStep>(&step.v)) return clause_of(*unwind);
  if (const auto* call = std::get_if<CallStep>(&step.v)) return clause_of(*call);
  if (const auto* load = std::get_if<LoadCsvStep>(&step.v)) return clause_of(*load);
  if (const auto* finish = std::get_if<FinishStep>(&step.v)) return clause_of(*finish);
  if (const auto* subquery = std::get_if<CallSubqueryStep>(&step.v)) return clause_of(*subquery);
  return std::nullopt;
}

// Positions do not carry over from `steps`: a WITH, a fused step and a LIMIT give two clauses,
// with the LIMIT at index 1.
std::vector<Clause> syntax_clauses(const std::vector<PlanStep>& steps) {
  std::vector<Clause> clauses;
  for (const PlanStep& step : steps)
    if (std::optional<Clause> clause = clause_standing_for(step)) clauses.push_back(std::move(*clause));
  return clauses;
}

namespace {

// A RETURN's columns replace the scope; a WITH's items do, with the names kept across every WITH.
void grow_projection_scope(const std::vector<ReturnItem>& items, bool returns, std::vector<std::string>& scope,
                           const std::vector<std::string>& kept_across_with) {
  // The old scope is an input to the new column names, so it is read in full before the assignment
  // replaces it.
  if (returns) scope = projection_column_names(items, scope);
  else grow_with_scope(items, scope, kept_across_with);
}

}  // namespace

// Records with no branch here, such as WHERE, ORDER BY, SKIP, LIMIT and FINISH, have no syntax
// clause either, so they fall through and leave the scope unchanged. An error can come only from
// the subquery branch or from the overload for a syntax clause; every other path succeeds.
std::expected<void, std::string> grow_scope_by(const PlanStep& step, std::vector<std::string>& scope,
                                               const std::vector<std::string>& kept_across_with) {
  if (const KeptMatch match = step.kept_match()) {
    grow_match_scope(match->patterns, match->path_assignments, scope);
  } else if (const KeptProjection projection = step.kept_projection()) {
    grow_projection_scope(projection->items, projection.returns(), scope, kept_across_with);
  } else if (const auto* optional = step.as<fused::OptionalMatchAggregate>()) {
    // What the OPTIONAL MATCH binds is left to its projection, which leaves the scope.
    grow_projection_scope(optional->projection->items, !optional->ends_scope, scope, kept_across_with);
  } else if (const auto* with = step.as<fused::MatchWithAggregate>()) {
    // Its WITH leaves the scope holding the WITH's items only.
    grow_projection_scope(with->projection->items, false, scope, kept_across_with);
  } else if (const KeptUnwind unwind = step.kept_unwind()) {
    push_unique_name(scope, unwind->alias);
  } else if (const KeptCall call = step.kept_call()) {
    grow_call_scope(call->yield_items, scope);
  } else if (const KeptLoadCsv load = step.kept_load_csv()) {
    push_unique_name(scope, load->variable);
  } else if (const KeptCallSubquery subquery = step.kept_call_subquery()) {
    return grow_subquery_scope(subquery->import, subquery->body, scope);
  } else if (const Clause* clause = step.clause()) {
    return grow_scope_by(*clause, scope, kept_across_with);
  }
  return {};
}

// The base operator is named explicitly because a plain comparison of two plans would call this
// function again.
bool Plan::operator==(const Plan& other) const {
  return steps == other.steps && arms_planned == other.arms_planned && StatementHeader::operator==(other);
}

// The member is looked for at compile time, so a fused record takes part just by declaring
// `projected()`, and one without it gives null.
const StepProjection* fused_projection(const PlanStep& step) {
  if (!step.is_fused()) return nullptr;
  return step.visit_fused([](const auto& x) -> const StepProjection* {
    if constexpr (requires { x.projected(); }) return x.projected();
    else return nullptr;
  });
}

// A clause at hand is rendered directly, a record through a temporary clause, and only a fused
// step reaches `visit_fused`, which would write nothing for a kept one. What the passes decided
// follows in a fixed order, each part only when present: a group limit of 5 adds " with
// GroupLimit(5)". Planned bodies and pipeline decisions are not added here, so two steps that
// differ only in those can render alike.
std::string render_step(const PlanStep& step) {
  std::string out;
  if (const Clause* clause = step.clause()) out = render_clause(*clause);
  else if (std::optional<Clause> made = clause_standing_for(step)) out = render_clause(*made);
  else step.visit_fused([&](const auto& x) { x.render(out); });
  if (!step.match_hints.empty()) {
    out += " with ";
    put_match_hints(out, step.match_hints);
  }
  // A kept RETURN or WITH, or the fused step that aggregates in its place.
  if (step.group_limit) out += " with GroupLimit(" + std::to_string(*step.group_limit) + ")";
  // A kept CALL running arguments the planner made.
  if (const KeptCall call = step.kept_call(); call && call.planned_arguments() != nullptr) {
    out += " with CallArguments(";
    render_detail::put(out, *call.planned_arguments());
    out += ')';
  }
  if (!step.prepared_wheres.empty()) {
    out += " with ";
    put(out, step.prepared_wheres);
  }
  return out;
}

// Two steps render as "[first, second]", and an empty list as "[]".
std::string render_steps(const std::vector<PlanStep>& steps) {
  std::string out = "[";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) out += ", ";
    out += render_step(steps[i]);
  }
  out += ']';
  return out;
}

}  // namespace tessel::graph::languages::cypher
