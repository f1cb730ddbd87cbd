#pragma once

#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

// cluster(): groups the nodes the incoming rows bind, by their location (spatial mode) or by numeric
// properties (feature mode), with DBSCAN or k-means. It runs once over the whole incoming result set.
namespace tessel::graph::languages::cypher::procedures {

inline constexpr std::string_view kClusterProcedureName = "cluster";

inline constexpr std::string_view kClusterNeedsNodesText = "cluster() requires a preceding MATCH clause that binds nodes";
inline constexpr std::string_view kClusterNoSpatialDataText =
    "No nodes have spatial data. Either configure spatial fields with set_spatial_config() or provide explicit "
    "'properties' parameter.";

// One row per clustered node, in order of first appearance in `rows`, holding only the yielded `node` and
// `cluster` columns. Nodes without usable data are left out; DBSCAN noise is cluster -1.
ProcedureRows call_cluster(const executor::CypherExecutor& ex, const ProcedureArgs& args,
                           const std::vector<YieldItem>& items, const std::vector<executor::ResultRow>& rows);

}  // namespace tessel::graph::languages::cypher::procedures
