// The iterators' disk side: how a disk graph enumerates its nodes and edges from its mapped topology.
#include "graph/storage/backend_iterators.hpp"
#include "graph/storage/disk_graph.hpp"

namespace tessel::graph::storage {
namespace {

disk::DiskDirection disk_direction(Direction direction) noexcept {
  return direction == Direction::Outgoing ? disk::DiskDirection::Outgoing : disk::DiskDirection::Incoming;
}

}  // namespace

ChainEdges::ChainEdges(const DiskGraph& disk, NodeIndex node, Direction direction,
                       std::optional<InternedKey> connection_type) noexcept
    : direction_(direction), type_(connection_type) {
  if (!disk.node_live(node)) return;
  disk_ = &disk;
  const auto type = connection_type ? std::optional<std::uint64_t>(connection_type->value) : std::nullopt;
  cursor_ = disk.topology.edge_cursor(node, disk_direction(direction), type);
}

std::optional<EdgeReference> ChainEdges::next_disk() noexcept {
  while (auto edge = disk_->topology.next_edge(cursor_)) {
    if (!records_) {
      // The same edges as below: an edge has a record exactly while it is live.
      if (!disk_->edge_live(edge->edge)) continue;
      return EdgeReference{nullptr, InternedKey{edge->connection_type}, edge->source, edge->target, edge->edge};
    }
    // An edge whose record is missing (the records fell out of step with the topology) is not handed out.
    const EdgeRecord* record = disk_->edge(edge->edge);
    if (record == nullptr) continue;
    return EdgeReference{record, record->connection_type, edge->source, edge->target, edge->edge};
  }
  return std::nullopt;
}

NodeIndices::NodeIndices(const DiskGraph& disk) noexcept : disk_(&disk), end_(disk.topology.node_slot_count()) {}

bool NodeIndices::disk_live(NodeIndex node) const noexcept { return disk_->node_live(node); }

EdgeReferences::EdgeReferences(const DiskGraph& disk) noexcept : disk_(&disk), end_(disk.topology.edge_slot_count()) {}

std::optional<EdgeReference> EdgeReferences::next_disk() noexcept {
  while (at_ < end_) {
    const auto edge = static_cast<EdgeIndex>(at_++);
    const EdgeRecord* record = disk_->edge(edge);
    if (record == nullptr) continue;
    const disk::EdgeEndpoints ends = disk_->topology.endpoints(edge);
    return EdgeReference{record, record->connection_type, ends.source, ends.target, edge};
  }
  return std::nullopt;
}

}  // namespace tessel::graph::storage
