#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"

// The parts of a kept clause the passes decide about, read as the step runs them; what a pass changes it plans
// as the step's own records (`PlanStep::plan_match`, `plan_condition`), so the clause as written stays as written.
namespace tessel::graph::languages::cypher::planner {

// None for any other step.
inline const MatchClause* kept_match(const PlanStep& step) {
  if (const auto* match = step.as<MatchClause>()) return match;
  if (const auto* optional = step.as<OptionalMatchClause>()) return &optional->match;
  return nullptr;
}

// The WHERE a kept MATCH, OPTIONAL MATCH or WHERE step tests, and a FILTER's where `filter` says so; none for
// any other step.
inline const Predicate* kept_where(const PlanStep& step, bool filter) {
  if (const auto* match = kept_match(step)) return match->where_clause ? &match->where_clause->predicate : nullptr;
  if (const auto* where = step.as<WhereClause>()) return &where->predicate;
  if (const auto* written = step.as<FilterClause>(); written != nullptr && filter) return &written->where.predicate;
  return nullptr;
}

}  // namespace tessel::graph::languages::cypher::planner
