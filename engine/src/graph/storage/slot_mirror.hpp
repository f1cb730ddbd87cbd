#pragma once

#include <cstdint>
#include <new>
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
  // The removals run after the graph's own change, which must not be left half journalled: a slot list
  // refused memory stops the mirror (an unsynced graph is copied instead of forked) rather than fail.
  void edge_removed(std::uint32_t edge) noexcept {
    if (!synced) return;
    try {
      free_edges.push_back(edge);
    } catch (const std::bad_alloc&) {
      stop();
    }
  }
  // A removed node frees its edges (in the order its removal freed them), then its own slot.
  void node_removed(std::uint32_t node, std::span<const std::uint32_t> freed_edges) noexcept {
    if (!synced) return;
    try {
      free_edges.insert(free_edges.end(), freed_edges.begin(), freed_edges.end());
      free_nodes.push_back(node);
    } catch (const std::bad_alloc&) {
      stop();
    }
  }

 private:
  void stop() noexcept {
    synced = false;
    free_nodes.clear();
    free_edges.clear();
  }
};

}  // namespace tessel::graph::storage
