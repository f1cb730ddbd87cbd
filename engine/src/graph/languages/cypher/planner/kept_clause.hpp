#pragma once

#include <optional>

#include "graph/languages/cypher/plan/plan_step.hpp"

// The parts of a kept clause the passes decide about, read as the step runs them; what a pass changes it plans
// as the step's own records (`PlanStep::plan_match`, `plan_condition`), so the clause as written stays as written.
namespace tessel::graph::languages::cypher::planner {

// The WHERE a kept MATCH, OPTIONAL MATCH or WHERE step tests, and a FILTER's where `filter` says so; none for
// any other step.
inline const Predicate* kept_where(const PlanStep& step, bool filter) {
  if (const KeptMatch match = step.kept_match()) return match->where;
  return filter ? step.kept_condition() : step.kept_where_condition();
}

}  // namespace tessel::graph::languages::cypher::planner
