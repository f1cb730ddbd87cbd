#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "graph/storage/compact_edges.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/memory_slots.hpp"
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
// (MemorySlots) answer the same from either form, and every change of an edge reaches the slots through
// `writable_edges`, which builds them first.
class StableGraph : public MemorySlots {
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

  // Lending a record for change counts as a change of it, whatever the caller then does.
  NodeRecord* node_mut(NodeIndex node) noexcept {
    if (!node_live(node)) return nullptr;
    ++node_changes_;
    return &nodes_[node].record;
  }
  // Builds the edge slots of a compact graph, which can be refused memory.
  EdgeRecord* edge_mut(EdgeIndex edge) { return edge_live(edge) ? &writable_edges()[edge].record : nullptr; }

  // Records lent for change to writers that work on distinct nodes from several threads at once: the change
  // is counted once, when they are lent, so that the lender's `node_mut` writes nothing the threads share.
  class NodeRecordsLent;
  NodeRecordsLent lend_node_records() noexcept;

 private:
  friend class StableGraphBulkFill;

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

  NodeIndex free_node_ = kNoIndex;
  EdgeIndex free_edge_ = kNoIndex;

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
