#pragma once

#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/schema/graph_config.hpp"

// Known defects of data written by older library versions, found after a load from the graph's oldest
// writer and its contents. At most one check applies to a version, so a graph gets zero or one advisory.
namespace tessel::graph::io {

// below 0.19.0: relationship types with several source types and properties ("folded_history_edges");
// 0.19.0 and 0.19.1: time-series types with repeated edges to one parent ("timeseries_parent_copies");
// 0.19.2: implicit "OF_<Type>" parent edges beside an explicit one ("implicit_parent_edge_duplicates").
std::vector<dir_graph::DataAdvisory> find_data_advisories(const dir_graph::DirGraph& graph);

// Replaces the graph's advisory list with what `find_data_advisories` finds, timed as "data_advisories".
void record_data_advisories(dir_graph::DirGraph& graph);

}  // namespace tessel::graph::io
