#pragma once

#include <span>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The operator of the fused node-scan aggregate: the nodes of one node pattern are visited once, each bound in
// a single reused row, filtered by the WHERE and folded into the RETURN's groups by the streaming aggregation,
// so the groups, accumulators and output columns are exactly those of the clause-by-clause run. `streaming` is
// the step's decided streaming aggregation; without one the RETURN is projected over the passing rows.
// `group_limit` is the step's cap on the groups, carried from the RETURN it fused; `moved`, the conditions the
// planner moved into the scanned node (the step's `MatchHints::element_conditions`).
namespace tessel::graph::languages::cypher::statement {

executor::Outcome<executor::ResultSet> execute_fused_node_scan_aggregate(const executor::CypherExecutor& ex,
                                                                         const fused::NodeScanAggregate& clause,
                                                                         std::span<const PlacedCondition> moved,
                                                                         std::optional<std::uint64_t> group_limit,
                                                                         const StreamingAggregate* streaming,
                                                                         const WhereTest* prepared_filter);

}  // namespace tessel::graph::languages::cypher::statement
