#pragma once

#include <span>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The operator of the fused node-scan top-k: the nodes of one labelled node pattern are visited once, each
// bound in a single reused row and filtered by the WHERE; their sort keys, computed on the node's stored
// cells where they can be, offer the node to a heap bounded by the LIMIT. Only the nodes kept at the end are
// projected, in the order of a stable full sort: equal keys keep scan order. `moved`: the conditions the
// planner moved into the scanned node (the step's `MatchHints::element_conditions`); `prepared_filter`: the test the planner prepared for
// the WHERE, when it holds one.
namespace tessel::graph::languages::cypher::statement {

executor::Outcome<executor::ResultSet> execute_fused_node_scan_top_k(const executor::CypherExecutor& ex,
                                                                     const fused::NodeScanTopK& clause,
                                                                     std::span<const PlacedCondition> moved,
                                                                     const WhereTest* prepared_filter);

}  // namespace tessel::graph::languages::cypher::statement
