#pragma once

#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

// The procedures that put time series on nodes: db.timeseries.set declares a node type's series (its
// resolution, channels, units and bin type) and db.timeseries.add writes dated channel values onto nodes of a
// declared type. Both check every argument and entry before they change anything.
namespace tessel::graph::languages::cypher::procedures {

bool is_timeseries_procedure(std::string_view name);

// `name` is the lower-case catalogue name.
ProcedureRows call_timeseries_procedure(dir_graph::DirGraph& graph, std::string_view name, const ProcedureArgs& args,
                                        const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures
