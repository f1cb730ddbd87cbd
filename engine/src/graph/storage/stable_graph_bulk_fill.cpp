#include "graph/storage/stable_graph_bulk_fill.hpp"

#include <string>
#include <utility>

#include "error/internal_fault.hpp"
#include "graph/storage/huge_pages.hpp"

namespace tessel::graph::storage {

StableGraphBulkFill::StableGraphBulkFill(StableGraph& graph) : graph_(graph) {
  if (graph.node_slot_count() != 0 || graph.edge_slot_count() != 0)
    error::raise_internal_fault("a bulk fill needs an empty graph");
}

std::vector<std::span<std::byte>> StableGraphBulkFill::reserve_nodes(std::size_t count) {
  const std::size_t from = graph_.nodes_.size();
  graph_.nodes_.reserve(from + count);
  live_.reserve(from + count);
  return graph_.nodes_.storage_of(from, from + count);
}

std::vector<std::span<std::byte>> StableGraphBulkFill::reserve_edges(std::size_t count) {
  const std::size_t from = graph_.edges_.size() + pending_vacant_edges_;
  graph_.edges_.reserve(from + count);
  return graph_.edges_.storage_of(from, from + count);
}

void StableGraphBulkFill::push_node(NodeRecord record) {
  if (edges_started_) error::raise_internal_fault("a node slot was pushed after the first edge slot");
  if (live_.size() >= kNoIndex) error::raise_internal_fault("node index space exhausted");
  graph_.nodes_.emplace_back(StableGraph::NodeSlot{std::move(record), {kNoIndex, kNoIndex}});
  live_.push_back(1);
  ++graph_.node_count_;
}

void StableGraphBulkFill::push_vacant_node() {
  if (edges_started_) error::raise_internal_fault("a node slot was pushed after the first edge slot");
  if (live_.size() >= kNoIndex) error::raise_internal_fault("node index space exhausted");
  graph_.nodes_.emplace_back();
  live_.push_back(0);
}

void StableGraphBulkFill::spread_nodes_around(std::span<const std::uint32_t> holes) {
  if (edges_started_) error::raise_internal_fault("node slots were spread after the first edge slot");
  if (holes.empty()) return;
  const std::size_t live = live_.size();
  std::size_t kept_holes = holes.size();
  std::size_t end = live + holes.size();
  while (kept_holes > 0 && holes[kept_holes - 1] == end - 1) {
    --kept_holes;
    --end;
  }
  SlotArray<StableGraph::NodeSlot> spread;
  std::vector<std::uint8_t> flags;
  flags.reserve(end);
  std::size_t next_hole = 0;
  std::size_t next_live = 0;
  for (std::size_t n = 0; n < end; ++n) {
    if (next_hole < kept_holes && holes[next_hole] == n) {
      ++next_hole;
      spread.emplace_back();
      flags.push_back(0);
      continue;
    }
    if (next_live >= live || live_[next_live] == 0) error::raise_internal_fault("node slots do not match their holes");
    spread.emplace_back(std::move(graph_.nodes_[next_live++]));
    flags.push_back(1);
  }
  if (next_live != live) error::raise_internal_fault("node slots do not match their holes");
  graph_.nodes_ = std::move(spread);
  live_ = std::move(flags);
}

void StableGraphBulkFill::push_edge(NodeIndex source, NodeIndex target, EdgeRecord record) {
  if (!edges_started_) {
    edges_started_ = true;
    // Advised before the first write, while the pages are still untouched.
    for (std::vector<EdgeIndex>* heads : {&heads_out_, &heads_in_}) {
      heads->reserve(live_.size());
      prefer_huge_pages(heads->data(), live_.size() * sizeof(EdgeIndex));
      heads->assign(live_.size(), kNoIndex);
    }
  }
  for (NodeIndex endpoint : {source, target}) {
    if (!node_live(endpoint))
      error::raise_internal_fault("edge endpoint " + std::to_string(endpoint) + " is not a live node");
  }
  auto& edges = graph_.edges_;
  if (edges.size() + pending_vacant_edges_ >= kNoIndex) error::raise_internal_fault("edge index space exhausted");
  // Vacant slots before this edge take their indexes now, each heading the free list and linking the next
  // lower vacant slot in next[0].
  for (; pending_vacant_edges_ > 0; --pending_vacant_edges_) {
    StableGraph::EdgeSlot& vacant = edges.emplace_back();
    vacant.next = {graph_.free_edge_, kNoIndex};
    graph_.free_edge_ = static_cast<EdgeIndex>(edges.size() - 1);
  }
  if (queued_ == kQueue) {
    link(queue_[queue_head_]);
    queue_head_ = (queue_head_ + 1) % kQueue;
    --queued_;
  }
  // The record goes straight to its slot; only the chain links wait in the queue.
  const auto index = static_cast<EdgeIndex>(edges.size());
  StableGraph::EdgeSlot& slot = edges.emplace_back();
  slot.record.emplace(std::move(record));
  slot.endpoints = {source, target};
  ++graph_.edge_count_;
  __builtin_prefetch(&heads_out_[source], 1);
  __builtin_prefetch(&heads_in_[target], 1);
  queue_[(queue_head_ + queued_) % kQueue] = QueuedEdge{&slot, index};
  ++queued_;
}

void StableGraphBulkFill::push_vacant_edge() {
  if (graph_.edges_.size() + pending_vacant_edges_ >= kNoIndex) error::raise_internal_fault("edge index space exhausted");
  ++pending_vacant_edges_;
}

void StableGraphBulkFill::link(QueuedEdge& edge) {
  StableGraph::EdgeSlot& slot = *edge.slot;
  const NodeIndex source = slot.endpoints[0];
  const NodeIndex target = slot.endpoints[1];
  // Read both heads before setting either, so a self-loop links to the node's previous heads.
  slot.next = {heads_out_[source], heads_in_[target]};
  heads_out_[source] = edge.index;
  heads_in_[target] = edge.index;
}

void StableGraphBulkFill::finish() {
  for (; queued_ > 0; --queued_) {
    link(queue_[queue_head_]);
    queue_head_ = (queue_head_ + 1) % kQueue;
  }
  // Vacant edge slots after the last live edge are dropped.
  pending_vacant_edges_ = 0;
  const bool any_edge = edges_started_;
  // Node slots: live ones take their chain heads; vacant ones form the free list, highest first, each
  // linking the next lower (links[0]) and the next higher (links[1]) vacant slot.
  NodeIndex free_node = kNoIndex;
  for (std::size_t n = 0; n < live_.size(); ++n) {
    auto& links = graph_.nodes_[n].links;
    if (live_[n] != 0) {
      links = any_edge ? std::array<std::uint32_t, 2>{heads_out_[n], heads_in_[n]}
                       : std::array<std::uint32_t, 2>{kNoIndex, kNoIndex};
      continue;
    }
    links = {free_node, kNoIndex};
    if (free_node != kNoIndex) graph_.nodes_[free_node].links[1] = static_cast<NodeIndex>(n);
    free_node = static_cast<NodeIndex>(n);
  }
  graph_.free_node_ = free_node;
  heads_out_ = {};
  heads_in_ = {};
}

}  // namespace tessel::graph::storage
