#pragma once

#include "graph/dir_graph/graph_reads.hpp"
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

// The same over a graph, for callers that hold the container only through its interface.
template <typename Visit>
void for_each_live_node(const DirGraph& graph, Visit&& visit) {
  storage::NodeIndices indices = graph_node_indices(graph);
  while (auto node = indices.next()) {
    if (auto view = graph_node_view(graph, *node)) visit(*node, *view);
  }
}

}  // namespace tessel::graph::dir_graph
