#pragma once

#include <cstddef>

#include "graph/storage/stable_graph.hpp"

namespace tessel::graph::storage {

// One more than the highest live node (edge) slot, 0 when none is live: where the graph appends its next
// node (edge) once no vacant slot is left to reuse.
inline std::size_t stable_graph_node_end(const StableGraph& graph) noexcept {
  std::size_t end = graph.node_slot_count();
  while (end > 0 && !graph.node_live(static_cast<NodeIndex>(end - 1))) --end;
  return end;
}

inline std::size_t stable_graph_edge_end(const StableGraph& graph) noexcept {
  std::size_t end = graph.edge_slot_count();
  while (end > 0 && !graph.edge_live(static_cast<EdgeIndex>(end - 1))) --end;
  return end;
}

}  // namespace tessel::graph::storage
