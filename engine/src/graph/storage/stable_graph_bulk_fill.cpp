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
  if (edge_slots_ + pending_vacant_edges_ >= kNoIndex) error::raise_internal_fault("edge index space exhausted");
  edge_slots_ += pending_vacant_edges_ + 1;
  if (queued_ == kQueue) {
    link(queue_[queue_head_]);
    queue_head_ = (queue_head_ + 1) % kQueue;
    --queued_;
  }
  __builtin_prefetch(&heads_out_[source], 1);
  __builtin_prefetch(&heads_in_[target], 1);
  QueuedEdge& queued = queue_[(queue_head_ + queued_) % kQueue];
  queued.source = source;
  queued.target = target;
  queued.record = std::move(record);
  queued.vacant_before = std::exchange(pending_vacant_edges_, 0);
  ++queued_;
}

void StableGraphBulkFill::push_vacant_edge() {
  if (edge_slots_ + pending_vacant_edges_ >= kNoIndex) error::raise_internal_fault("edge index space exhausted");
  ++pending_vacant_edges_;
}

void StableGraphBulkFill::link(QueuedEdge& edge) {
  auto& edges = graph_.edges_;
  // Vacant slots before this edge take their indexes now, each heading the free list and linking the next
  // lower vacant slot in next[0].
  for (; edge.vacant_before > 0; --edge.vacant_before) {
    StableGraph::EdgeSlot& vacant = edges.emplace_back();
    vacant.next = {graph_.free_edge_, kNoIndex};
    graph_.free_edge_ = static_cast<EdgeIndex>(edges.size() - 1);
  }
  const auto index = static_cast<EdgeIndex>(edges.size());
  StableGraph::EdgeSlot& slot = edges.emplace_back();
  slot.record.emplace(std::move(edge.record));
  slot.endpoints = {edge.source, edge.target};
  // Read both heads before setting either, so a self-loop links to the node's previous heads.
  slot.next = {heads_out_[edge.source], heads_in_[edge.target]};
  heads_out_[edge.source] = index;
  heads_in_[edge.target] = index;
  ++graph_.edge_count_;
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
