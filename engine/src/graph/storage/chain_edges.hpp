#pragma once

#include <optional>
#include <vector>

#include "graph/storage/edge_reference.hpp"
#include "graph/storage/memory_slots.hpp"
#include "graph/storage/scan/edge_cursor_state.hpp"

namespace tessel::graph::storage {

struct ForkOverlay;
struct DiskGraph;

// Walks one node's edge chain of one direction, most recently added first, optionally keeping only the edges
// of one connection type. A node that is not live has an empty chain. Allocation-free.
// On a fork with edge changes the node's added edges come first (newest first), then its base chain with
// the fork's removals skipped and its changed records in place; a fork without edge changes walks the base.
// On a disk graph the node's CSR range comes first (by connection type, then edge index), then the edges
// added since the arrays were written, oldest first; a removed edge is skipped.
// A walk reads the graph as it stands when the walk begins: an edge write to the graph ends it.
class ChainEdges {
 public:
  ChainEdges() = default;
  ChainEdges(const MemorySlots& graph, NodeIndex node, Direction direction,
             std::optional<InternedKey> connection_type = std::nullopt) noexcept
      : graph_(&graph),
        compact_(graph.compact_chain(direction)),
        at_(graph.first_edge(node, direction)),
        direction_(direction),
        type_(connection_type) {}
  ChainEdges(const ForkOverlay& fork, NodeIndex node, Direction direction,
             std::optional<InternedKey> connection_type = std::nullopt) noexcept;
  ChainEdges(const DiskGraph& disk, NodeIndex node, Direction direction,
             std::optional<InternedKey> connection_type = std::nullopt) noexcept;
  // The same walk of a disk graph read from its topology alone: each reference has a null record, and no
  // record is made, for a walk that needs an edge's type and ends only.
  static ChainEdges topology_only(const DiskGraph& disk, NodeIndex node, Direction direction,
                                  std::optional<InternedKey> connection_type = std::nullopt) noexcept {
    ChainEdges chain(disk, node, direction, connection_type);
    chain.records_ = false;
    return chain;
  }

  // Inlined into every walk, which the compiler would otherwise call for each edge now that the fork's and
  // the disk graph's walks are two more branches: a walk of the in-memory graph reads each edge with no call.
  [[gnu::always_inline]] std::optional<EdgeReference> next() noexcept {
    if (fork_ != nullptr) [[unlikely]] return next_forked();
    if (disk_ != nullptr) [[unlikely]] return next_disk();
    while (at_ != kNoIndex) {
      const EdgeIndex edge = at_;
      const ChainStep step = compact_.reads() ? compact_.step(edge) : graph_->chain_step(edge, direction_);
      at_ = step.next;
      if (type_ && step.record->connection_type != *type_) continue;
      return EdgeReference{step.record, step.record->connection_type, step.source, step.target, edge};
    }
    return std::nullopt;
  }

  Direction direction() const noexcept { return direction_; }

 private:
  std::optional<EdgeReference> next_forked() noexcept;
  std::optional<EdgeReference> next_disk() noexcept;

  const MemorySlots* graph_ = nullptr;
  // Reads the chain while the graph's edges are compact.
  CompactEdges::Chain compact_;
  // Invariant: kNoIndex unless `graph_` is set.
  EdgeIndex at_ = kNoIndex;
  Direction direction_ = Direction::Outgoing;
  std::optional<InternedKey> type_;
  // Set only while the fork has edge changes: its added edges of this node, walked from the end.
  const ForkOverlay* fork_ = nullptr;
  const std::vector<EdgeIndex>* added_ = nullptr;
  std::size_t added_left_ = 0;
  // Set only on a disk graph.
  const DiskGraph* disk_ = nullptr;
  disk::DiskEdgeCursor cursor_;
  bool records_ = true;
};

}  // namespace tessel::graph::storage
