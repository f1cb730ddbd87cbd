#pragma once

#include <optional>

#include "graph/storage/chain_edges.hpp"
#include "graph/storage/edge_reference.hpp"
#include "graph/storage/stable_graph.hpp"

namespace tessel::graph::storage {

// Live node indices in ascending order.
class NodeIndices {
 public:
  explicit NodeIndices(const StableGraph& graph) noexcept : graph_(&graph) {}
  std::optional<NodeIndex> next() noexcept {
    while (at_ < graph_->node_slot_count()) {
      const auto node = static_cast<NodeIndex>(at_++);
      if (graph_->node_live(node)) return node;
    }
    return std::nullopt;
  }

 private:
  const StableGraph* graph_;
  std::size_t at_ = 0;
};

// Every live edge, ascending by edge index.
class EdgeReferences {
 public:
  explicit EdgeReferences(const StableGraph& graph) noexcept : graph_(&graph) {}
  std::optional<EdgeReference> next() noexcept {
    while (at_ < graph_->edge_slot_count()) {
      const auto edge = static_cast<EdgeIndex>(at_++);
      if (const EdgeRecord* record = graph_->edge(edge)) {
        return EdgeReference{record, record->connection_type, graph_->edge_source(edge), graph_->edge_target(edge),
                             edge};
      }
    }
    return std::nullopt;
  }

 private:
  const StableGraph* graph_;
  std::size_t at_ = 0;
};

// A node's edges of one direction, optionally of one connection type.
using NodeEdges = ChainEdges;

// The edges from a source to one target, in the source's outgoing chain order.
class EdgesConnecting {
 public:
  EdgesConnecting(const StableGraph& graph, NodeIndex source, NodeIndex target) noexcept
      : chain_(graph, source, Direction::Outgoing), target_(target) {}
  std::optional<EdgeReference> next() noexcept {
    while (auto edge = chain_.next()) {
      if (edge->target == target_) return edge;
    }
    return std::nullopt;
  }

 private:
  ChainEdges chain_;
  NodeIndex target_;
};

// One peer per edge of a direction (the target going out, the source coming in); parallel edges repeat it.
class NeighborsDirected {
 public:
  NeighborsDirected(const StableGraph& graph, NodeIndex node, Direction direction) noexcept
      : chain_(graph, node, direction) {}
  std::optional<NodeIndex> next() noexcept {
    auto edge = chain_.next();
    if (!edge) return std::nullopt;
    return edge->peer(chain_.direction());
  }

 private:
  ChainEdges chain_;
};

// The targets of the outgoing chain, then the sources of the incoming chain; an incoming self-loop is passed
// over so that a self-loop yields the node once.
class NeighborsUndirected {
 public:
  NeighborsUndirected(const StableGraph& graph, NodeIndex node) noexcept
      : outgoing_(graph, node, Direction::Outgoing), incoming_(graph, node, Direction::Incoming), node_(node) {}
  std::optional<NodeIndex> next() noexcept {
    if (auto edge = outgoing_.next()) return edge->target;
    while (auto edge = incoming_.next()) {
      if (edge->source != node_) return edge->source;
    }
    return std::nullopt;
  }

 private:
  ChainEdges outgoing_;
  ChainEdges incoming_;
  NodeIndex node_;
};

}  // namespace tessel::graph::storage
