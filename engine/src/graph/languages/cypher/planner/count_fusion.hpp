#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// Statements that only count nodes or relationships (MATCH of one bare node or one relationship, RETURN of a
// count) answered from the counts the graph already keeps: node and type counts, relationship-type counts and
// the adjacency of an id-anchored node. Clauses after the RETURN stay.
namespace tessel::graph::languages::cypher::planner {

void fuse_anchored_edge_count(Plan& query, const PassContext& context);
void fuse_count_short_circuits(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
