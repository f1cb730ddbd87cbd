#pragma once

#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"

// Hints that let the executor stop early instead of producing rows a later LIMIT throws away. The MATCH of a
// simple MATCH ... RETURN/WITH ... [SKIP] LIMIT statement takes the LIMIT (plus the SKIP's count) as its row cap and
// the LIMIT clause goes; a grouping RETURN or WITH right before a LIMIT learns how many groups are wanted,
// and its LIMIT stays.
namespace tessel::graph::languages::cypher::planner {

void push_limit_into_match(std::vector<PlanStep>& clauses);
void push_limit_into_aggregate(std::vector<PlanStep>& clauses);

}  // namespace tessel::graph::languages::cypher::planner
