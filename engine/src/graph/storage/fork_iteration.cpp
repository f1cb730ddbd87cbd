// The iterators' fork side: how a fork enumerates its nodes and edges over its base.
#include "error/internal_fault.hpp"
#include "graph/storage/backend_iterators.hpp"
#include "graph/storage/fork_overlay.hpp"

namespace tessel::graph::storage {

ChainEdges::ChainEdges(const ForkOverlay& fork, NodeIndex node, Direction direction,
                       std::optional<InternedKey> connection_type) noexcept
    : ChainEdges(fork.base->graph, node, direction, connection_type) {
  // A fork that removed the node has no chain for it even though the base still has one.
  if (fork.removed_in_fork(node)) at_ = kNoIndex;
  // The removal test has to come before this return, which leaves `fork_` unset and the base's
  // chain as the sole source.
  if (!fork.has_edge_changes()) return;
  fork_ = &fork;
  const auto& lists = direction == Direction::Outgoing ? fork.added_out : fork.added_in;
  if (const auto found = lists.find(node); found != lists.end()) {
    // Points into the fork's own map, so the fork's edges must not change during the walk;
    // forked_remove_node gathers the indices first and removes the edges afterwards.
    added_ = &found->second;
    added_left_ = found->second.size();
  }
}

std::optional<EdgeReference> ChainEdges::next_forked() noexcept {
  while (added_left_ > 0) {
    // Taken from the end, newest edge first: {5, 9, 12} yields 12, 9, 5, and then the base chain
    // follows.
    const EdgeIndex edge = (*added_)[--added_left_];
    const auto found = fork_->added_edges.find(edge);
    if (found == fork_->added_edges.end()) error::raise_internal_fault("a listed overlay edge is always in the added map");
    const AddedEdge& added = found->second;
    if (type_ && added.record.connection_type != *type_) continue;
    return EdgeReference{&added.record, added.record.connection_type, added.source, added.target, edge};
  }
  while (at_ != kNoIndex && at_ < graph_->edge_slot_count()) {
    const EdgeIndex edge = at_;
    // Advanced before the filters, so that a `continue` moves on instead of meeting the same edge
    // again.
    at_ = graph_->next_edge(edge, direction_);
    // A base slot removed and then reused by the fork stays in removed_edges, so the old edge
    // resolves to null here and the new one is met through the added list alone.
    const EdgeRecord* record = fork_->resolve_base_edge(edge, *graph_->edge(edge));
    if (record == nullptr || (type_ && record->connection_type != *type_)) continue;
    return EdgeReference{record, record->connection_type, graph_->edge_source(edge), graph_->edge_target(edge), edge};
  }
  return std::nullopt;
}

NodeIndices::NodeIndices(const ForkOverlay& fork) noexcept
    : graph_(&fork.base->graph), fork_(&fork), end_(fork.node_bound()) {}

bool NodeIndices::forked_live(NodeIndex node) const noexcept { return fork_->node_live(node); }

EdgeReferences::EdgeReferences(const ForkOverlay& fork) noexcept
    : graph_(&fork.base->graph), fork_(fork.has_edge_changes() ? &fork : nullptr), end_(fork.edge_bound()) {
  if (fork_ == nullptr) end_ = graph_->edge_slot_count();
}

std::optional<EdgeReference> EdgeReferences::next_forked() noexcept {
  while (at_ < end_) {
    const auto edge = static_cast<EdgeIndex>(at_++);
    const EdgeRecord* record = fork_->edge_weight(edge);
    if (record == nullptr) continue;
    // edge_weight and edge_endpoints both consult the added edges, then the removed ones, then the
    // base, so an edge with a record has endpoints too.
    const auto [source, target] = *fork_->edge_endpoints(edge);
    return EdgeReference{record, record->connection_type, source, target, edge};
  }
  return std::nullopt;
}

}  // namespace tessel::graph::storage
