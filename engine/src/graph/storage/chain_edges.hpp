#pragma once

#include <optional>

#include "graph/storage/edge_reference.hpp"
#include "graph/storage/stable_graph.hpp"

namespace tessel::graph::storage {

// Walks one node's edge chain of one direction, most recently added first, optionally keeping only the edges
// of one connection type. A node that is not live has an empty chain. Allocation-free.
class ChainEdges {
 public:
  ChainEdges() = default;
  ChainEdges(const StableGraph& graph, NodeIndex node, Direction direction,
             std::optional<InternedKey> connection_type = std::nullopt) noexcept
      : graph_(&graph), at_(graph.first_edge(node, direction)), direction_(direction), type_(connection_type) {}

  std::optional<EdgeReference> next() noexcept {
    while (graph_ != nullptr && at_ != kNoIndex) {
      const EdgeIndex edge = at_;
      at_ = graph_->next_edge(edge, direction_);
      const EdgeRecord& record = *graph_->edge(edge);
      if (type_ && record.connection_type != *type_) continue;
      return EdgeReference{&record, record.connection_type, graph_->edge_source(edge), graph_->edge_target(edge), edge};
    }
    return std::nullopt;
  }

  Direction direction() const noexcept { return direction_; }

 private:
  const StableGraph* graph_ = nullptr;
  EdgeIndex at_ = kNoIndex;
  Direction direction_ = Direction::Outgoing;
  std::optional<InternedKey> type_;
};

}  // namespace tessel::graph::storage
