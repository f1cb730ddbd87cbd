#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// A run of plain MATCH clauses that all share a node variable is a join whose order is free: the clause
// expected to touch the fewest relationships runs first, so the later ones start from fewer rows.
namespace tessel::graph::languages::cypher::planner {

void reorder_match_clauses(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
