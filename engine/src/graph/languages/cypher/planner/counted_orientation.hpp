#pragma once

#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"

// The fused MATCH aggregates count matches from one end of their pattern: the group node's, or for a count
// without keys the first named end. When that end is the last node, the planner turns the pattern once, after
// the passes have made it final, and the step keeps the turned copy for every run.
namespace tessel::graph::languages::cypher::planner {

void orient_counted_patterns(std::vector<PlanStep>& steps);

}  // namespace tessel::graph::languages::cypher::planner
