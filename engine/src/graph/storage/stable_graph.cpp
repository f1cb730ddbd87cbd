/*
 * Adds, removes and restores nodes and edges held in slots, where a live edge is linked into its
 * source's outgoing chain and its target's incoming chain. A freed slot keeps its index and reuses
 * its link fields for a free list, from which the adds draw before they append. Edge writes get
 * their slots from `writable_edges`, which may first run `build_edge_slots`. `restore_edge` is
 * built on `add_edge`, and `remove_node` on `remove_edge`, so both rely on the order those leave
 * in the chains and the free list.
 */
#include "graph/storage/stable_graph.hpp"

#include <string>
#include <utility>

#include "error/internal_fault.hpp"

namespace tessel::graph::storage {
namespace {

// These must agree with the numeric values of `Direction`: heads set through kOut and kIn are
// found again through `links[d]`, with `d` cast from a direction.
constexpr std::size_t kOut = 0;
constexpr std::size_t kIn = 1;

}  // namespace

NodeIndex StableGraph::add_node(NodeRecord record) {
  if (record.properties.is_vacancy()) error::raise_internal_fault("a node was added with the vacancy for its properties");
  if (free_node_ != kNoIndex) {
    const NodeIndex index = free_node_;
    NodeSlot& slot = nodes_[index];
    // Must be read before the links are cleared below. With vacant slots 7 then 3, slot 7 is
    // taken, 3 becomes the head, and its back link to 7 is cleared.
    free_node_ = slot.links[0];
    if (free_node_ != kNoIndex) nodes_[free_node_].links[1] = kNoIndex;
    slot.record = std::move(record);
    slot.links = {kNoIndex, kNoIndex};
    ++node_count_;
    ++node_changes_;
    return index;
  }
  // kNoIndex means "none" in every link, so no slot may have it as its index.
  if (nodes_.size() >= kNoIndex) error::raise_internal_fault("node index space exhausted");
  nodes_.emplace_back(NodeSlot{std::move(record), {kNoIndex, kNoIndex}});
  ++node_count_;
  ++node_changes_;
  return static_cast<NodeIndex>(nodes_.size() - 1);
}

void StableGraph::build_edge_slots() {
  const CompactEdges& compact = *compact_;
  // No other graph shares the compact edges, which go once the slots are built: the records of their own
  // move into the slots rather than being copied (a built graph holds millions of them). The fill made the
  // compact edges as a changeable object; only this graph's handle is const.
  const bool sole = compact_.use_count() == 1;
  SlotArray<EdgeSlot> slots;
  slots.reserve(compact.size());
  for (std::size_t e = 0; e < compact.size(); ++e) {
    const CompactEdgeLinks links = compact.links(e);
    EdgeSlot& slot = slots.emplace_back();
    if (links.live()) {
      const auto edge = static_cast<EdgeIndex>(e);
      // A shared record may serve many slots, so it is copied even when this graph is the sole
      // holder; moving it would empty it for later edges.
      if (sole && compact.holds_own_record(edge)) {
        slot.record = std::move(*const_cast<EdgeRecord*>(compact.record(edge)));
      } else {
        slot.record = *compact.record(edge);
      }
    }
    // Vacant slots need their links too, as `next[0]` carries the edge free list. Slot numbers
    // stay the same, so node heads and `free_edge_` remain valid.
    slot.endpoints = links.endpoints;
    slot.next = links.next;
  }
  edges_ = std::move(slots);
  compact_.reset();
}

EdgeIndex StableGraph::add_edge(NodeIndex source, NodeIndex target, EdgeRecord record) {
  const bool reuse = free_edge_ != kNoIndex;
  if (!reuse && edge_slot_count() >= kNoIndex) error::raise_internal_fault("edge index space exhausted");
  // Checking the larger end bounds both, so the loop below can index `nodes_` directly.
  const NodeIndex larger = std::max(source, target);
  if (larger >= nodes_.size())
    error::raise_internal_fault("edge endpoint " + std::to_string(larger) + " is not a live node");
  for (NodeIndex endpoint : {source, target}) {
    if (!nodes_[endpoint].live())
      error::raise_internal_fault("edge endpoint " + std::to_string(endpoint) + " is not a live node");
  }

  SlotArray<EdgeSlot>& edges = writable_edges();
  const EdgeIndex index = reuse ? free_edge_ : static_cast<EdgeIndex>(edges.size());
  if (reuse) {
    // Takes the next vacant slot off the free list before `next` is overwritten with chain links.
    free_edge_ = edges[index].next[0];
  } else {
    edges.emplace_back();
  }
  // Both heads are read before either is set, so a self-loop links to the node's previous heads.
  const EdgeIndex next_out = nodes_[source].links[kOut];
  const EdgeIndex next_in = nodes_[target].links[kIn];
  EdgeSlot& slot = edges[index];
  slot.record = std::move(record);
  slot.endpoints = {source, target};
  slot.next = {next_out, next_in};
  nodes_[source].links[kOut] = index;
  nodes_[target].links[kIn] = index;
  ++edge_count_;
  return index;
}

void StableGraph::unlink_from_chain(SlotArray<EdgeSlot>& edges, EdgeIndex edge, Direction direction) {
  const auto d = static_cast<std::size_t>(direction);
  EdgeIndex& head = nodes_[edges[edge].endpoints[d]].links[d];
  if (head == edge) {
    head = edges[edge].next[d];
    return;
  }
  // Chains link one way only, so the predecessor must be found by walking from the head. Removing
  // 4 from 9, 4, 2 makes 9 link to 2.
  for (EdgeIndex at = head; at != kNoIndex; at = edges[at].next[d]) {
    if (edges[at].next[d] == edge) {
      edges[at].next[d] = edges[edge].next[d];
      return;
    }
  }
}

void StableGraph::link_before(SlotArray<EdgeSlot>& edges, EdgeIndex edge, Direction direction, EdgeIndex follower) {
  const auto d = static_cast<std::size_t>(direction);
  EdgeIndex& head = nodes_[edges[edge].endpoints[d]].links[d];
  // `edge` sits at the head already (the add put it there); move it before its follower.
  head = edges[edge].next[d];
  // Pointing at the link rather than the edge treats the head like any other position. For 4, 9, 2
  // with edge 4 and follower 2, the head becomes 9, the walk stops at 9's link, and the chain ends
  // as 9, 4, 2.
  EdgeIndex* link = &head;
  while (*link != follower && *link != kNoIndex) link = &edges[*link].next[d];
  edges[edge].next[d] = *link;
  *link = edge;
}

EdgeIndex StableGraph::restore_edge(EdgeIndex edge, NodeIndex source, NodeIndex target, EdgeRecord record,
                                    EdgeIndex next_out, EdgeIndex next_in) {
  const EdgeIndex placed = add_edge(source, target, std::move(record));
  // The moves below work on `edge` and need it at both heads, which holds only if the add reused
  // that very slot.
  if (placed != edge) return placed;
  SlotArray<EdgeSlot>& edges = writable_edges();
  link_before(edges, edge, Direction::Outgoing, next_out);
  link_before(edges, edge, Direction::Incoming, next_in);
  return placed;
}

std::optional<EdgeRecord> StableGraph::remove_edge(EdgeIndex edge) {
  if (!edge_live(edge)) return std::nullopt;
  SlotArray<EdgeSlot>& edges = writable_edges();
  // Both unlinks read the slot's endpoints and links, so they must come before these are
  // overwritten.
  unlink_from_chain(edges, edge, Direction::Outgoing);
  unlink_from_chain(edges, edge, Direction::Incoming);
  EdgeSlot& slot = edges[edge];
  std::optional<EdgeRecord> record = std::exchange(slot.record, EdgeRecord{});
  slot.endpoints = {kNoIndex, kNoIndex};
  slot.next = {free_edge_, kNoIndex};
  free_edge_ = edge;
  --edge_count_;
  return record;
}

std::optional<NodeRecord> StableGraph::remove_node(NodeIndex node) {
  if (!node_live(node)) return std::nullopt;
  while (nodes_[node].links[kOut] != kNoIndex) remove_edge(nodes_[node].links[kOut]);
  while (nodes_[node].links[kIn] != kNoIndex) remove_edge(nodes_[node].links[kIn]);
  NodeSlot& slot = nodes_[node];
  std::optional<NodeRecord> record = std::exchange(slot.record, NodeSlot{}.record);
  // The links held chain heads until now; they can join the free list only once both loops have
  // emptied the chains.
  slot.links = {free_node_, kNoIndex};
  if (free_node_ != kNoIndex) nodes_[free_node_].links[1] = node;
  free_node_ = node;
  --node_count_;
  ++node_changes_;
  return record;
}

std::vector<EdgeIndex> stable_graph_outgoing_edge_ids(const StableGraph& graph, NodeIndex node) {
  std::vector<EdgeIndex> ids;
  // A walk stops at an index past the end or at a vacant slot.
  for (EdgeIndex e = graph.first_edge(node, Direction::Outgoing); graph.edge_live(e);
       e = graph.next_edge(e, Direction::Outgoing)) {
    ids.push_back(e);
  }
  for (EdgeIndex e = graph.first_edge(node, Direction::Incoming); graph.edge_live(e);
       e = graph.next_edge(e, Direction::Incoming)) {
    // A self-loop is in both chains and was listed by the first walk. With outgoing 6, 5 and
    // incoming 5, 3, where 5 is a self-loop, the answer is 6, 5, 3.
    if (graph.edge_source(e) != node) ids.push_back(e);
  }
  return ids;
}

}  // namespace tessel::graph::storage
