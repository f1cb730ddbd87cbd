#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "graph/storage/stable_graph.hpp"

namespace tessel::graph::storage {

// Fills an empty StableGraph slot by slot, for a load whose node and edge slots are read from a file. The
// result is the graph that adding every slot one by one in index order (vacant ones as placeholders) and then
// removing the placeholders in ascending order leaves: each chain lists its live edges newest (highest index)
// first, vacant node slots are reused highest first, vacant edge slots highest first.
//
// Node slots are pushed in order. Edge slots are either pushed in order or placed by index from several
// threads at once (`place_edge`, `place_vacant_edge`, then `adopt_placed_edges`); each slot takes its record
// and endpoints and nothing else. The chains, which make `add_edge` slow (every edge touches both endpoints'
// slots, spread at random over a slot array of a hundred megabytes and more), are linked once at the end,
// in one pass over the edge slots that reaches the two arrays of chain heads at random and nothing else.
//
// Edges are filled compact (see CompactEdges) unless `keep_edges_in_slots` asks for slots. Records alike
// share one record: one without properties at once, one with properties once it has been met a few times
// (so that records met once, as most call sites' are, do not take the shared room from the records a type's
// every edge holds); records met fewer times, or once the room is taken, keep their own.
class StableGraphBulkFill {
 public:
  // `graph` must be empty and outlive the fill; `finish` must be called before the graph is used.
  explicit StableGraphBulkFill(StableGraph& graph);
  ~StableGraphBulkFill();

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
  // Fill one node slot reserved by `reserve_nodes` and not yet the graph's; as for edges, distinct slots may
  // be placed from different threads at once, while nothing else is done with the fill.
  void place_node(NodeIndex index, NodeRecord record);
  // The same for a node of `type` holding no id, title or property of its own (as most nodes of a saved
  // file are, their data being in their type's columns): its record is made in the slot itself.
  void place_node(NodeIndex index, InternedKey type) noexcept {
    ::new (graph_.nodes_.raw_place(index)) StableGraph::NodeSlot{NodeRecord(type)};
    placed_live_[index] = 1;
  }
  void place_vacant_node(NodeIndex index);
  // Every slot from node_slots() up to `end` has been placed exactly once: they become the graph's.
  void adopt_placed_nodes(std::size_t end);
  // Node slots pushed or adopted so far, and whether one of them is live.
  std::size_t node_slots() const noexcept { return live_.size(); }
  bool node_live(NodeIndex node) const noexcept {
    if (node >= live_.size()) return false;
    return edges_started_ ? ((live_bits_[node / 64] >> (node % 64)) & 1) != 0 : live_[node] != 0;
  }

  // Before the first edge slot: the edges go straight into writable slots.
  void keep_edges_in_slots();

  // Endpoints must be live node slots pushed before; the caller has checked them with `node_live`, and an
  // edge that breaks this is a fault. No node slot may be pushed after the first edge slot.
  void push_edge(NodeIndex source, NodeIndex target, EdgeRecord record);
  // A vacant edge slot is kept only when a live edge follows it: trailing vacant slots are dropped, as a
  // save that wrote them never reuses them.
  void push_vacant_edge();

  // Edge slots pushed or adopted so far, vacant ones included.
  std::size_t edge_slots() const noexcept {
    return (compact_ ? compact_->size() : graph_.edges_.size()) + pending_vacant_edges_;
  }
  // Fill one slot reserved by `reserve_edges` and not yet the graph's; distinct slots may be placed from
  // different threads at once, while nothing else is done with the fill. Endpoints as for `push_edge`.
  // The record is taken by reference: a decode that reuses one record for every edge it reads passes it
  // on millions of times, and most edges share a record, which is then left where it was.
  void place_edge(EdgeIndex index, NodeIndex source, NodeIndex target, EdgeRecord&& record);
  void place_vacant_edge(EdgeIndex index);
  // Every slot from edge_slots() up to `end` has been placed exactly once: they become the graph's, and
  // pushing goes on after them.
  void adopt_placed_edges(std::size_t end);

  // Links the chains and the node slots' heads, and the vacant slots into their free lists.
  void finish();

 private:
  // The first edge slot fixes the node slots: their liveness is taken as bits.
  void start_edges();
  // Inline: it runs twice for every edge of a graph being loaded, and faults never. Edges have started, so
  // liveness is read from the bits alone: those past the node slots are zero.
  void check_endpoints(NodeIndex source, NodeIndex target) const {
    if (!end_live(source) || !end_live(target)) [[unlikely]] endpoint_fault(source, target);
  }
  bool end_live(NodeIndex node) const noexcept {
    const std::size_t word = node / 64;
    return word < live_bits_.size() && ((live_bits_[word] >> (node % 64)) & 1) != 0;
  }
  [[noreturn]] void endpoint_fault(NodeIndex source, NodeIndex target) const;
  // Slots left vacant before the next live edge become slots.
  void materialize_pending_vacant_edges();
  // The record byte of a compact edge: a shared record's for one alike a shared one (or one shared from
  // now on); the own record's otherwise, whose record then goes beside.
  // Inline, for the run of alike records that mostly follows: the shared one this thread found last.
  std::uint8_t record_kind(const EdgeRecord& record);
  // The record byte of a record unlike the one this thread found last.
  std::uint8_t find_record_kind(const EdgeRecord& record);
  void set_compact_edge(EdgeIndex index, NodeIndex source, NodeIndex target, EdgeRecord&& record);
  // The own records this thread has set, in a list of its own.
  struct OwnRecords;
  OwnRecords& own_records_of_this_thread();
  void keep_own_record(EdgeIndex index, EdgeRecord&& record);
  // Hands the shared and the own records to the compact edges, once every slot is set.
  void hand_over_records();

  StableGraph& graph_;
  std::vector<std::uint8_t> live_;
  // Liveness of the node slots as bits, once edges have started (and node slots can no longer change): the
  // endpoint checks of millions of edges read it at random, and as bits it stays in cache.
  std::vector<std::uint64_t> live_bits_;
  // Liveness of node slots placed but not yet adopted, for `node_room_` slots.
  std::unique_ptr<std::uint8_t[]> placed_live_;
  std::size_t node_room_ = 0;
  // Vacant slots pushed after the last live one: they take a slot only when a live edge follows, so a run
  // of vacant slots at the end of a file costs nothing.
  std::uint32_t pending_vacant_edges_ = 0;
  bool edges_started_ = false;
  bool edges_in_slots_ = false;
  // The graph's compact edges while they are filled; null when the edges go into slots.
  std::shared_ptr<CompactEdges> compact_;
  // Tells this fill's records apart in the threads' caches of the last shared one they found and of their
  // own records' list.
  std::uint64_t fill_id_;
  // Guards the adding of shared records and of own-record lists.
  std::mutex records_lock_;
  // The shared records while the edges are filled: room for all of them from the start, so that threads
  // read those published (below `shared_count_`) unlocked, found through `shared_index_` by a hash of the
  // record; `sightings_` counts records with properties not yet shared by their hash, a few bits lossy.
  std::unique_ptr<EdgeRecord[]> shared_;
  std::atomic<std::uint32_t> shared_count_{0};
  std::unique_ptr<std::atomic<std::uint64_t>[]> shared_index_;
  std::unique_ptr<std::atomic<std::uint16_t>[]> sightings_;
  std::vector<std::unique_ptr<OwnRecords>> own_records_;
};

}  // namespace tessel::graph::storage
