#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// A pattern that walks a closed cycle, (a)-...->(a), can start at any of its nodes: it is rotated to start at
// the cheapest one and to leave it over the rarer of its two relationship types.
namespace tessel::graph::languages::cypher::planner {

void reorder_cyclic_pattern_edges(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
