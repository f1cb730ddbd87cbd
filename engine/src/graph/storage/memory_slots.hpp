#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "graph/storage/chain_step.hpp"
#include "graph/storage/compact_edges.hpp"
#include "graph/storage/compact_edges_chain.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/node_record.hpp"
#include "graph/storage/slot_array.hpp"

namespace tessel::graph::storage {

// The node and edge slots of an in-memory graph and their reads, which node and edge walks make per row and
// so read inline. The writes that keep the slots (their chains, their free lists, the edge slots built from
// compact edges) are the in-memory graph's own: see StableGraph, the only class that derives from this one.
// Reads never fail: an index past the end or a vacant slot reads as no node or edge.
class MemorySlots {
 public:
  bool node_live(NodeIndex node) const noexcept { return live_node_slot(node) != nullptr; }
  bool edge_live(EdgeIndex edge) const noexcept {
    if (compact_) return compact_->live(edge);
    return live_edge_slot(edge) != nullptr;
  }
  const NodeRecord* node(NodeIndex node) const noexcept {
    const NodeSlot* slot = live_node_slot(node);
    return slot != nullptr ? &slot->record : nullptr;
  }
  const EdgeRecord* edge(EdgeIndex edge) const noexcept {
    if (compact_) return edge_live(edge) ? compact_->record(edge) : nullptr;
    const EdgeSlot* slot = live_edge_slot(edge);
    return slot != nullptr ? &slot->record : nullptr;
  }

  // Runs visit(node, record) for every live node of the slots [begin, end), in slot order, walking the
  // slots as they lie: for a pass over many nodes, which `node` would reach one index at a time.
  template <class Visit>
  void for_each_live_node_in(std::size_t begin, std::size_t end, Visit&& visit) const {
    nodes_.for_each_in(begin, end, [&](std::size_t n, const NodeSlot& slot) {
      if (slot.live()) visit(static_cast<NodeIndex>(n), slot.record);
    });
  }

  // The head of a live node's chain for the direction; kNoIndex for an empty chain or a node that is not live.
  EdgeIndex first_edge(NodeIndex node, Direction direction) const noexcept {
    const NodeSlot* slot = live_node_slot(node);
    return slot != nullptr ? slot->links[static_cast<std::size_t>(direction)] : kNoIndex;
  }
  // The edge after `edge` in the chain of the direction's endpoint (the source for outgoing).
  EdgeIndex next_edge(EdgeIndex edge, Direction direction) const noexcept {
    if (compact_) return compact_->next(edge, static_cast<std::size_t>(direction));
    return edges_[edge].next[static_cast<std::size_t>(direction)];
  }
  // One step along the direction's chain from a live edge.
  using ChainStep = storage::ChainStep;
  ChainStep chain_step(EdgeIndex edge, Direction direction) const noexcept {
    if (compact_) return compact_chain(direction).step(edge);
    const EdgeSlot& slot = edges_[edge];
    return {&slot.record, slot.endpoints[0], slot.endpoints[1], slot.next[static_cast<std::size_t>(direction)]};
  }
  // The reader of the direction's chains while the edges are compact, taken once for a walk; one that reads
  // nothing while they are in slots.
  CompactEdges::Chain compact_chain(Direction direction) const noexcept {
    return compact_ ? compact_->chain(static_cast<std::size_t>(direction)) : CompactEdges::Chain{};
  }
  NodeIndex edge_source(EdgeIndex edge) const noexcept {
    return compact_ ? compact_->end(edge, 0) : edges_[edge].endpoints[0];
  }
  NodeIndex edge_target(EdgeIndex edge) const noexcept {
    return compact_ ? compact_->end(edge, 1) : edges_[edge].endpoints[1];
  }

  std::size_t node_slot_count() const noexcept { return nodes_.size(); }
  std::size_t edge_slot_count() const noexcept { return compact_ ? compact_->size() : edges_.size(); }
  // Whether the edges are still as a load read them, with no slot built for a write.
  bool edges_compact() const noexcept { return compact_ != nullptr; }
  std::size_t node_count() const noexcept { return node_count_; }
  std::size_t edge_count() const noexcept { return edge_count_; }

  // Goes up with every change of the node slots: a node added or removed, a record lent for change or a bulk
  // fill finished. Values derived from node records are still right while it stays where it was when they
  // were derived; it never goes down, and a copy of the graph starts where the original stands.
  std::uint64_t node_changes() const noexcept { return node_changes_; }

 protected:
  // Only the graph that keeps the slots makes and copies them.
  MemorySlots() = default;
  MemorySlots(const MemorySlots&) = default;
  MemorySlots(MemorySlots&&) noexcept = default;
  MemorySlots& operator=(const MemorySlots&) = default;
  MemorySlots& operator=(MemorySlots&&) noexcept = default;
  ~MemorySlots() = default;

  // A live slot links the heads of the node's outgoing and incoming chains; a vacant one the next and the
  // previous vacant node slot. A slot is vacant exactly when its record's properties are the vacancy (which
  // no record added ever holds); a vacant slot's record owns nothing. Aligned to its size, a slot never
  // straddles two cache lines.
  struct alignas(32) NodeSlot {
    NodeRecord record{InternedKey{}, NodePropertyHome::vacancy()};
    std::array<std::uint32_t, 2> links{kNoIndex, kNoIndex};

    bool live() const noexcept { return !record.properties.is_vacancy(); }
  };
  // Every node of a graph has a slot, and most are column-backed: their size is much of the graph's footprint.
  static_assert(sizeof(NodeSlot) == 32, "a node slot is its record and its chain heads");
  // A live slot links the next edge of its source's outgoing chain and of its target's incoming chain; a
  // vacant one the next vacant edge slot in next[0]. A slot is vacant exactly when its source is kNoIndex
  // (a live edge joins live nodes, whose indices are below it); a vacant slot holds an empty record, which
  // owns nothing.
  struct EdgeSlot {
    EdgeRecord record;
    std::array<NodeIndex, 2> endpoints{kNoIndex, kNoIndex};
    std::array<EdgeIndex, 2> next{kNoIndex, kNoIndex};

    bool live() const noexcept { return endpoints[0] != kNoIndex; }
  };
  // Millions of edge slots are followed at random: their size is the graph's footprint and cache reach.
  static_assert(sizeof(EdgeSlot) == 32, "an edge slot is its record, its endpoints and its chain links");

  // The slot of a live node or edge, or null: the liveness test and the read after it reach the slot once.
  const NodeSlot* live_node_slot(NodeIndex node) const noexcept {
    if (node >= nodes_.size()) return nullptr;
    const NodeSlot& slot = nodes_[node];
    return slot.live() ? &slot : nullptr;
  }
  const EdgeSlot* live_edge_slot(EdgeIndex edge) const noexcept {
    if (edge >= edges_.size()) return nullptr;
    const EdgeSlot& slot = edges_[edge];
    return slot.live() ? &slot : nullptr;
  }

  SlotArray<NodeSlot> nodes_;
  // Invariant: while `compact_` is set, `edges_` is empty and every edge is read from `compact_`.
  SlotArray<EdgeSlot> edges_;
  // Shared by the copies of a loaded graph until each one's first edge write.
  std::shared_ptr<const CompactEdges> compact_;
  std::size_t node_count_ = 0;
  std::size_t edge_count_ = 0;
  std::uint64_t node_changes_ = 0;
};

}  // namespace tessel::graph::storage
