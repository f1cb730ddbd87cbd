#pragma once

#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::dir_graph {

// Calls visit(node) for every node of the type in type-index order.
template <typename Visit>
void for_each_node_of_type(const DirGraph& graph, std::string_view node_type, Visit&& visit) {
  auto nodes = storage::scan_type(graph_type_indices(graph), node_type);
  if (!nodes) return;
  while (auto node = nodes->next()) visit(*node);
}

}  // namespace tessel::graph::dir_graph
