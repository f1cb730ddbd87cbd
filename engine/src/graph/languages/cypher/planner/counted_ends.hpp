#pragma once

#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"

// The fused MATCH aggregates count matches from one end of their pattern: the group node's, or for a count
// without keys the first named end. The planner decides that end once the passes have made the pattern final,
// turning the pattern, and with it the relationship filters of the step's hints, when the end is its last node,
// and the step keeps both for every run. A step whose items name no group node at an end of its pattern (the
// fusion never makes one) is left undecided, which its operator refuses.
namespace tessel::graph::languages::cypher::planner {

void decide_counted_ends(std::vector<PlanStep>& steps);

}  // namespace tessel::graph::languages::cypher::planner
