#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "graph/storage/compact_edges.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/node_record.hpp"
#include "graph/storage/slot_array.hpp"

namespace tessel::graph::storage {

// Node and edge slots whose indices never change while their node or edge lives.
//
// Orders that forks predict and therefore must never change:
// - a vacant slot is reused most recently freed first, and a slot is appended only when none is vacant;
// - a new edge goes to the head of its source's outgoing chain and its target's incoming chain, so a node's
//   chains list its edges most recently added first;
// - removing a node frees its outgoing edges in chain order, then its incoming edges, then the node slot.
//
// A graph read from a file may hold its edges compact (see CompactEdges) until its first edge write; reads
// answer the same from either form, and every change of an edge reaches the slots through
// `writable_edges`, which builds them first.
class StableGraph {
 public:
  NodeIndex add_node(NodeRecord record);
  // Both endpoints must be live nodes; anything else is a fault of the caller.
  EdgeIndex add_edge(NodeIndex source, NodeIndex target, EdgeRecord record);
  // Asks for the slots `add_edge` of these ends reads, for a writer that knows its next edges.
  void prefetch_ends(NodeIndex source, NodeIndex target) const noexcept {
    for (const NodeIndex node : {source, target}) {
      if (node >= nodes_.size()) continue;
      const void* slot = &nodes_[node];
      // g++ 12 drops a __builtin_prefetch of this address as having no effect.
#if defined(__x86_64__)
      asm volatile("prefetcht0 (%0)" : : "r"(slot));
#else
      __builtin_prefetch(slot, 1);
#endif
    }
  }
  // Room for this many node and edge slots in all: appending up to there cannot be refused memory.
  void reserve(std::size_t nodes, std::size_t edges) {
    nodes_.reserve(nodes);
    writable_edges().reserve(edges);
  }
  std::optional<EdgeRecord> remove_edge(EdgeIndex edge);
  // Rollback of a removal: the edge goes back into its slot, which must be the next one reused, and into
  // each chain just before the edge that followed it there (at the end for kNoIndex). Answers the slot the
  // edge took; anything but `edge` leaves the edge appended at the chains' heads instead.
  EdgeIndex restore_edge(EdgeIndex edge, NodeIndex source, NodeIndex target, EdgeRecord record, EdgeIndex next_out,
                         EdgeIndex next_in);
  std::optional<NodeRecord> remove_node(NodeIndex node);

  bool node_live(NodeIndex node) const noexcept { return live_node_slot(node) != nullptr; }
  bool edge_live(EdgeIndex edge) const noexcept {
    if (compact_) return edge < compact_->size() && (*compact_)[edge].live();
    return live_edge_slot(edge) != nullptr;
  }
  const NodeRecord* node(NodeIndex node) const noexcept {
    const NodeSlot* slot = live_node_slot(node);
    return slot != nullptr ? &slot->record : nullptr;
  }
  // Lending a record for change counts as a change of it, whatever the caller then does.
  NodeRecord* node_mut(NodeIndex node) noexcept {
    if (!node_live(node)) return nullptr;
    ++node_changes_;
    return &nodes_[node].record;
  }
  const EdgeRecord* edge(EdgeIndex edge) const noexcept {
    if (compact_) return edge_live(edge) ? compact_->record(edge) : nullptr;
    const EdgeSlot* slot = live_edge_slot(edge);
    return slot != nullptr ? &slot->record : nullptr;
  }
  // Builds the edge slots of a compact graph, which can be refused memory.
  EdgeRecord* edge_mut(EdgeIndex edge) { return edge_live(edge) ? &writable_edges()[edge].record : nullptr; }

  // The head of a live node's chain for the direction; kNoIndex for an empty chain or a node that is not live.
  EdgeIndex first_edge(NodeIndex node, Direction direction) const noexcept {
    const NodeSlot* slot = live_node_slot(node);
    return slot != nullptr ? slot->links[static_cast<std::size_t>(direction)] : kNoIndex;
  }
  // The edge after `edge` in the chain of the direction's endpoint (the source for outgoing).
  EdgeIndex next_edge(EdgeIndex edge, Direction direction) const noexcept {
    if (compact_) return (*compact_)[edge].next[static_cast<std::size_t>(direction)];
    return edges_[edge].next[static_cast<std::size_t>(direction)];
  }
  // One step along the direction's chain from a live edge: its record, its endpoints and the next edge of the
  // chain, read from the edge's slot in one lookup.
  struct ChainStep {
    const EdgeRecord* record;
    NodeIndex source;
    NodeIndex target;
    EdgeIndex next;
  };
  ChainStep chain_step(EdgeIndex edge, Direction direction) const noexcept {
    if (compact_) {
      const CompactEdgeLinks& links = (*compact_)[edge];
      return {compact_->record(edge), links.endpoints[0], links.endpoints[1],
              links.next[static_cast<std::size_t>(direction)]};
    }
    const EdgeSlot& slot = edges_[edge];
    return {&slot.record, slot.endpoints[0], slot.endpoints[1], slot.next[static_cast<std::size_t>(direction)]};
  }
  NodeIndex edge_source(EdgeIndex edge) const noexcept {
    return compact_ ? (*compact_)[edge].endpoints[0] : edges_[edge].endpoints[0];
  }
  NodeIndex edge_target(EdgeIndex edge) const noexcept {
    return compact_ ? (*compact_)[edge].endpoints[1] : edges_[edge].endpoints[1];
  }

  std::size_t node_slot_count() const noexcept { return nodes_.size(); }
  std::size_t edge_slot_count() const noexcept { return compact_ ? compact_->size() : edges_.size(); }
  // Whether the edges are still as a load read them, with no slot built for a write.
  bool edges_compact() const noexcept { return compact_ != nullptr; }
  std::size_t node_count() const noexcept { return node_count_; }
  std::size_t edge_count() const noexcept { return edge_count_; }

  // Goes up with every change of the node slots: a node added or removed, a record lent for change
  // (`node_mut`) or a bulk fill finished. Values derived from node records are still right while it stays
  // where it was when they were derived; it never goes down, and a copy of the graph starts where the
  // original stands.
  std::uint64_t node_changes() const noexcept { return node_changes_; }

  // Records lent for change to writers that work on distinct nodes from several threads at once: the change
  // is counted once, when they are lent, so that the lender's `node_mut` writes nothing the threads share.
  class NodeRecordsLent;
  NodeRecordsLent lend_node_records() noexcept;

 private:
  friend class StableGraphBulkFill;

  // A live slot links the heads of the node's outgoing and incoming chains; a vacant one the next and the
  // previous vacant node slot. A slot is vacant exactly when its record's properties are the vacancy (which
  // no record added ever holds); a vacant slot's record owns nothing. Aligned to its size, a slot never
  // straddles two cache lines.
  struct alignas(32) NodeSlot {
    NodeRecord record{datatypes::Value::null(), datatypes::Value::null(), InternedKey{}, NodePropertyHome::vacancy()};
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

  // The one road to the edge slots for a change. Invariant: while `compact_` is set, `edges_` is empty and
  // every edge is read from `compact_`; a change made anywhere but in slots built here would be lost or
  // unseen. Building the slots copies each compact slot as it is (links, ends, record) and lets the compact
  // edges go; it can be refused memory, and then changes nothing.
  SlotArray<EdgeSlot>& writable_edges() {
    if (compact_) [[unlikely]] build_edge_slots();
    return edges_;
  }
  void build_edge_slots();
  void unlink_from_chain(SlotArray<EdgeSlot>& edges, EdgeIndex edge, Direction direction);
  void link_before(SlotArray<EdgeSlot>& edges, EdgeIndex edge, Direction direction, EdgeIndex follower);

  SlotArray<NodeSlot> nodes_;
  SlotArray<EdgeSlot> edges_;
  // Shared by the copies of a loaded graph until each one's first edge write.
  std::shared_ptr<const CompactEdges> compact_;
  NodeIndex free_node_ = kNoIndex;
  EdgeIndex free_edge_ = kNoIndex;
  std::size_t node_count_ = 0;
  std::size_t edge_count_ = 0;
  std::uint64_t node_changes_ = 0;

 public:
  class NodeRecordsLent {
   public:
    NodeRecord* node_mut(NodeIndex node) const noexcept {
      return node < nodes_->size() && (*nodes_)[node].live() ? &(*nodes_)[node].record : nullptr;
    }

   private:
    friend class StableGraph;
    explicit NodeRecordsLent(SlotArray<NodeSlot>& nodes) noexcept : nodes_(&nodes) {}
    SlotArray<NodeSlot>* nodes_;
  };
};

inline StableGraph::NodeRecordsLent StableGraph::lend_node_records() noexcept {
  ++node_changes_;
  return NodeRecordsLent(nodes_);
}

// The edges a removal of `node` frees, in the order it frees them: the outgoing chain from its head, then the
// incoming chain leaving out self-loops. Empty for a node that is not live.
std::vector<EdgeIndex> stable_graph_outgoing_edge_ids(const StableGraph& graph, NodeIndex node);

}  // namespace tessel::graph::storage
