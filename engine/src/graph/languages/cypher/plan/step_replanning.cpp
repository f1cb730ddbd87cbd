#include <memory>
#include <optional>
#include <utility>

#include "graph/languages/cypher/parser/stack_guard.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// A pass changes a step's records, never the clause it was made from: the step gives a copy of the parts it
// runs, and the parts a pass plans become a record the step holds alone, of the same kind as before. Copies
// recurse as deep as the clauses and go through the stack guard.
namespace tessel::graph::languages::cypher {

StepMatch PlanStep::planned_match() const {
  const MatchParts parts = std::get<MatchStep>(v).parts();
  return with_stack_guard<StepMatch>([&] { return step_match_of(parts); });
}

void PlanStep::plan_match(StepMatch match) {
  const bool optional = std::get<MatchStep>(v).optional();
  v = MatchStep(std::move(match), optional);
}

StepProjection PlanStep::planned_projection() const {
  const ProjectionParts parts = std::get<ProjectionStep>(v).parts();
  return with_stack_guard<StepProjection>([&] { return step_projection_of(parts); });
}

void PlanStep::plan_projection(StepProjection projection) {
  const ProjectionStep::Kind kind = std::get<ProjectionStep>(v).kind();
  v = ProjectionStep(std::move(projection), kind);
}

void PlanStep::plan_condition(Predicate condition) {
  if (const auto* kept = std::get_if<ConditionStep>(&v)) {
    v = ConditionStep(std::move(condition), kept->kind());
    return;
  }
  // The patterns and paths are copied; the WHERE they are tested with is the one given.
  const MatchParts running = std::get<MatchStep>(v).parts();
  plan_match(StepMatch{copy_with_stack_guard(running.patterns), copy_with_stack_guard(running.path_assignments),
                       std::move(condition)});
}

PlanStep condition_step(Predicate condition) {
  return PlanStep(ConditionStep(std::move(condition), ConditionStep::Kind::Where));
}

PlanStep return_step(StepProjection projection) {
  return PlanStep(ProjectionStep(std::move(projection), ProjectionStep::Kind::Return));
}

void PlanStep::plan_embedded_clause(Clause clause) {
  auto made = std::make_shared<const Clause>(std::move(clause));
  if (!std::holds_alternative<WrittenClause>(v)) {
    v = kept_step_of(std::move(made), false);
    return;
  }
  planned_clause_ = std::move(made);
}

}  // namespace tessel::graph::languages::cypher
