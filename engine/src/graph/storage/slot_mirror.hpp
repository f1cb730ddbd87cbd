#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tessel::graph::storage {

// The vacant slots of a stable graph in the order it will reuse them, the next one last. A fork predicts the
// indices of its additions from it. While `synced` is clear the lists are not maintained.
struct SlotMirror {
  std::vector<std::uint32_t> free_nodes;
  std::vector<std::uint32_t> free_edges;
  bool synced = false;

  // After a node or an edge was added: the slot it took was the next one.
  void node_added() {
    if (synced && !free_nodes.empty()) free_nodes.pop_back();
  }
  void edge_added() {
    if (synced && !free_edges.empty()) free_edges.pop_back();
  }
  void edge_removed(std::uint32_t edge) {
    if (synced) free_edges.push_back(edge);
  }
  // A removed node frees its edges (in the order its removal freed them), then its own slot.
  void node_removed(std::uint32_t node, std::span<const std::uint32_t> freed_edges) {
    if (!synced) return;
    free_edges.insert(free_edges.end(), freed_edges.begin(), freed_edges.end());
    free_nodes.push_back(node);
  }
};

}  // namespace tessel::graph::storage
