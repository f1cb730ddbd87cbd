#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graph/storage/stable_graph.hpp"

namespace tessel::graph::storage {

// Fills an empty StableGraph slot by slot in index order, for a load whose node and edge slots are read
// from a file. The result is the graph that adding every slot one by one (vacant ones as placeholders) and
// then removing the placeholders in ascending order leaves: each chain lists its live edges newest (highest
// index) first, vacant node slots are reused highest first, vacant edge slots highest first.
//
// The per-edge work of `add_edge` is what makes a load slow: each edge reads and writes the slots of both
// endpoints, spread at random over a slot array of a hundred megabytes and more. Here the chain heads live in
// two compact arrays (four bytes a node) while the edges are added, and reach the node slots in one pass at
// the end; liveness of an endpoint is a lookup in a byte array. Even the compact heads miss the cache on a
// large graph, so an edge is held in a short queue after its heads are prefetched and linked a few dozen
// edges later, in the same order: the misses of consecutive edges overlap instead of following each other.
class StableGraphBulkFill {
 public:
  // `graph` must be empty and outlive the fill; `finish` must be called before the graph is used.
  explicit StableGraphBulkFill(StableGraph& graph);

  // Room for `count` more node (edge) slots, allocated now; answers the raw storage they will take, for a
  // caller that has their pages faulted in ahead of the fill.
  std::vector<std::span<std::byte>> reserve_nodes(std::size_t count);
  std::vector<std::span<std::byte>> reserve_edges(std::size_t count);

  void push_node(NodeRecord record);
  void push_vacant_node();
  // For a source that lists its live nodes before saying which slots are vacant: every node pushed so far
  // is live and took the next slot; this moves them apart so that the slots named in `holes` (strictly
  // ascending, each below the live count plus the hole count, as the caller has checked) are the vacant
  // ones. Vacant slots after the last live one are not kept.
  void spread_nodes_around(std::span<const std::uint32_t> holes);
  // Node slots pushed so far, and whether one of them is live.
  std::size_t node_slots() const noexcept { return live_.size(); }
  bool node_live(NodeIndex node) const noexcept { return node < live_.size() && live_[node] != 0; }

  // Endpoints must be live node slots pushed before; the caller has checked them with `node_live`, and an
  // edge that breaks this is a fault.
  void push_edge(NodeIndex source, NodeIndex target, EdgeRecord record);
  // A vacant edge slot is kept only when a live edge follows it: trailing vacant slots are dropped, as a
  // save that wrote them never reuses them.
  void push_vacant_edge();

  // Links the queued edges, then the chain heads into the node slots and the vacant slots into their free
  // lists.
  void finish();

 private:
  // An edge already in its slot, waiting for its chain links. Slots never move, so the pointer holds.
  struct QueuedEdge {
    StableGraph::EdgeSlot* slot = nullptr;
    EdgeIndex index = kNoIndex;
  };
  static constexpr std::size_t kQueue = 32;

  void link(QueuedEdge& edge);

  StableGraph& graph_;
  std::vector<std::uint8_t> live_;
  // Chain heads per node, outgoing and incoming, while edges are added.
  std::vector<EdgeIndex> heads_out_;
  std::vector<EdgeIndex> heads_in_;
  std::array<QueuedEdge, kQueue> queue_;
  std::size_t queue_head_ = 0;
  std::size_t queued_ = 0;
  std::uint32_t pending_vacant_edges_ = 0;
  bool edges_started_ = false;
};

}  // namespace tessel::graph::storage
