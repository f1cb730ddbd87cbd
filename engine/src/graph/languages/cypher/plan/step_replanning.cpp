#include <memory>
#include <optional>
#include <utility>

#include "graph/languages/cypher/parser/stack_guard.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// A pass changes the plan's records of a kept clause, never the clause: the step takes a copy of what it runs as
// a record, and the record a pass plans becomes a clause of the plan's own that the operators then run. Copies
// recurse as deep as the clauses and go through the stack guard.
namespace tessel::graph::languages::cypher {

namespace {

const MatchClause& running_match(const PlanStep& step) {
  if (const auto* match = step.as<MatchClause>()) return *match;
  return step.as<OptionalMatchClause>()->match;
}

// A planned condition as the WHERE of a clause.
std::optional<WhereClause> where_of(std::optional<Predicate> condition) {
  if (!condition) return std::nullopt;
  return WhereClause{std::move(*condition)};
}

MatchClause match_clause_of(StepMatch match) {
  return MatchClause{std::move(match.patterns), std::move(match.path_assignments),
                     where_of(std::move(match.condition))};
}

}  // namespace

StepMatch PlanStep::planned_match() const { return step_match_of(copy_with_stack_guard(running_match(*this))); }

void PlanStep::plan_match(StepMatch match) {
  MatchClause planned = match_clause_of(std::move(match));
  planned_clause_ = as<OptionalMatchClause>() != nullptr
                        ? std::make_shared<const Clause>(OptionalMatchClause{std::move(planned)})
                        : std::make_shared<const Clause>(std::move(planned));
}

StepProjection PlanStep::planned_projection() const {
  if (const auto* ret = as<ReturnClause>()) return step_projection_of(copy_with_stack_guard(*ret));
  return step_projection_of(copy_with_stack_guard(*as<WithClause>()));
}

void PlanStep::plan_projection(StepProjection projection) {
  if (as<ReturnClause>() != nullptr) {
    planned_clause_ = std::make_shared<const Clause>(
        ReturnClause{std::move(projection.items), projection.distinct, std::move(projection.condition)});
    return;
  }
  planned_clause_ = std::make_shared<const Clause>(
      WithClause{std::move(projection.items), projection.distinct, where_of(std::move(projection.condition))});
}

void PlanStep::plan_condition(Predicate condition) {
  if (as<WhereClause>() != nullptr) {
    planned_clause_ = std::make_shared<const Clause>(WhereClause{std::move(condition)});
  } else if (as<FilterClause>() != nullptr) {
    planned_clause_ = std::make_shared<const Clause>(FilterClause{WhereClause{std::move(condition)}});
  } else {
    // The patterns and paths are copied; the WHERE they are tested with is the one given.
    const MatchClause& running = running_match(*this);
    plan_match(StepMatch{copy_with_stack_guard(running.patterns), copy_with_stack_guard(running.path_assignments),
                         std::move(condition)});
  }
}

void PlanStep::plan_embedded_clause(Clause clause) {
  planned_clause_ = std::make_shared<const Clause>(std::move(clause));
}

}  // namespace tessel::graph::languages::cypher
