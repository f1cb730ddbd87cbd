#pragma once

#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// MATCH of one short pattern followed by a RETURN or WITH that groups on one end node and counts what the
// pattern reaches from it: replaced by one fused clause whose operator counts from each group node instead
// of building a row per match. Every condition is tested before the clauses are touched, so a statement
// either fuses whole or stays as it was.
namespace tessel::graph::languages::cypher::planner {

void fuse_match_return_aggregate(Plan& query, const PassContext& context);
void fuse_match_with_aggregate(Plan& query, const PassContext& context);
void fuse_match_with_aggregate_top_k(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
