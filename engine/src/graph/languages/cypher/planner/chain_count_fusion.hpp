#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// MATCH of one fixed chain of three or more hops, then RETURN count(*) (or count(DISTINCT last node)), alone or
// grouped by the last node or a property of it, and nothing else: replaced by one fused clause that propagates path counts hop by hop over the adjacency instead
// of enumerating the paths. Only
// chains whose hops carry pairwise different relationship types fuse, since no path of such a chain can use a
// relationship twice and the per-node counts are then exact. MATCH of one variable-length relationship between
// two nodes, its path named or not, then RETURN count(*) and nothing else: replaced by one fused clause that
// walks the paths depth first and counts them, holding one path at a time.
namespace tessel::graph::languages::cypher::planner {

void fuse_chain_path_count(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
