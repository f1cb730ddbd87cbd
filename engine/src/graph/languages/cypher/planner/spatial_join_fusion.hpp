#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// Recognises a containment join between two node labels — two single-node patterns and a contains(a, b) or
// contains(a, centroid(b)) condition — and replaces it with the fused spatial join, which indexes the
// containers' shapes once instead of testing every pair.
namespace tessel::graph::languages::cypher::planner {

void fuse_spatial_join(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
