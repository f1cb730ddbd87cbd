#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// OPTIONAL MATCH of one pattern whose only reader is the RETURN or WITH right after it, grouping on what the
// rows held before and counting what the optional pattern finds: replaced by one fused clause that counts the
// pattern from each incoming row instead of building the optional rows and grouping them. Every condition is
// tested before a clause is touched, so a statement either fuses at a position or stays as it was.
namespace tessel::graph::languages::cypher::planner {

void fuse_optional_match_aggregate(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
