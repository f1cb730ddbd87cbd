#pragma once

#include "graph/dir_graph/graph_reads.hpp"  // for_each_live_node over a graph
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {

// Calls visit(node index, node view) for every live node of the backend in ascending node-index order;
// vacant slots and removed nodes are skipped.
template <typename Visit>
void for_each_live_node(const storage::GraphBackend& backend, Visit&& visit) {
  storage::NodeIndices indices = storage::storage_node_indices(backend);
  while (auto node = indices.next()) {
    if (auto view = storage::storage_node_view(backend, *node)) visit(*node, *view);
  }
}

}  // namespace tessel::graph::dir_graph
