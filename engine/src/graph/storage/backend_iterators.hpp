#pragma once

#include <optional>

#include "graph/storage/chain_edges.hpp"
#include "graph/storage/edge_reference.hpp"
#include "graph/storage/memory_slots.hpp"

namespace tessel::graph::storage {

// Live node indices in ascending order.
class NodeIndices {
 public:
  explicit NodeIndices(const MemorySlots& graph) noexcept : graph_(&graph), end_(graph.node_slot_count()) {}
  explicit NodeIndices(const ForkOverlay& fork) noexcept;
  explicit NodeIndices(const DiskGraph& disk) noexcept;
  std::optional<NodeIndex> next() noexcept {
    while (at_ < end_) {
      const auto node = static_cast<NodeIndex>(at_++);
      if (fork_ != nullptr ? forked_live(node) : disk_ != nullptr ? disk_live(node) : graph_->node_live(node)) return node;
    }
    return std::nullopt;
  }

 private:
  bool forked_live(NodeIndex node) const noexcept;
  bool disk_live(NodeIndex node) const noexcept;

  const MemorySlots* graph_ = nullptr;
  const ForkOverlay* fork_ = nullptr;
  const DiskGraph* disk_ = nullptr;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

// Every live edge, ascending by edge index. On a fork with edge changes each index is resolved through the
// fork (an added edge, a removal, a changed record); without them the base's slots are walked directly.
class EdgeReferences {
 public:
  explicit EdgeReferences(const MemorySlots& graph) noexcept : graph_(&graph), end_(graph.edge_slot_count()) {}
  explicit EdgeReferences(const ForkOverlay& fork) noexcept;
  explicit EdgeReferences(const DiskGraph& disk) noexcept;
  std::optional<EdgeReference> next() noexcept {
    if (fork_ != nullptr) return next_forked();
    if (disk_ != nullptr) return next_disk();
    while (at_ < end_) {
      const auto edge = static_cast<EdgeIndex>(at_++);
      if (const EdgeRecord* record = graph_->edge(edge)) {
        return EdgeReference{record, record->connection_type, graph_->edge_source(edge), graph_->edge_target(edge),
                             edge};
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<EdgeReference> next_forked() noexcept;
  std::optional<EdgeReference> next_disk() noexcept;

  const MemorySlots* graph_ = nullptr;
  const ForkOverlay* fork_ = nullptr;
  const DiskGraph* disk_ = nullptr;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

// A node's edges of one direction, optionally of one connection type.
using NodeEdges = ChainEdges;

// The edges from a source to one target, in the source's outgoing chain order.
class EdgesConnecting {
 public:
  EdgesConnecting(ChainEdges outgoing, NodeIndex target) noexcept : chain_(outgoing), target_(target) {}
  std::optional<EdgeReference> next() noexcept {
    while (auto edge = chain_.next()) {
      if (edge->target == target_) return edge;
    }
    return std::nullopt;
  }

 private:
  ChainEdges chain_;
  NodeIndex target_;
};

// One peer per edge of a direction (the target going out, the source coming in); parallel edges repeat it.
class NeighborsDirected {
 public:
  explicit NeighborsDirected(ChainEdges chain) noexcept : chain_(chain) {}
  std::optional<NodeIndex> next() noexcept {
    auto edge = chain_.next();
    if (!edge) return std::nullopt;
    return edge->peer(chain_.direction());
  }

 private:
  ChainEdges chain_;
};

// The targets of the outgoing chain, then the sources of the incoming chain; an incoming self-loop is passed
// over so that a self-loop yields the node once.
class NeighborsUndirected {
 public:
  NeighborsUndirected(ChainEdges outgoing, ChainEdges incoming, NodeIndex node) noexcept
      : outgoing_(outgoing), incoming_(incoming), node_(node) {}
  std::optional<NodeIndex> next() noexcept {
    if (auto edge = outgoing_.next()) return edge->target;
    while (auto edge = incoming_.next()) {
      if (edge->source != node_) return edge->source;
    }
    return std::nullopt;
  }

 private:
  ChainEdges outgoing_;
  ChainEdges incoming_;
  NodeIndex node_;
};

}  // namespace tessel::graph::storage
