#include "graph/storage/backend_counts.hpp"

#include "graph/storage/chain_edges.hpp"
#include "graph/storage/memory_peer_counts.hpp"

namespace tessel::graph::storage {
namespace {

std::expected<std::uint64_t, QueryTimedOut> count_incident_edges(const StableGraph& graph, NodeIndex node,
                                                                 Direction direction, const IncidentEdgeFilter& filter,
                                                                 Deadline deadline) {
  DeadlineCheck check(deadline);
  std::uint64_t count = 0;
  // Every edge of the chain counts as visited for the deadline, whatever its type.
  ChainEdges chain(graph, node, direction);
  while (auto edge = chain.next()) {
    if (check.expired_at_next_item()) return std::unexpected(QueryTimedOut{});
    if (filter.connection_type && edge->connection_type != *filter.connection_type) continue;
    const NodeIndex peer = edge->peer(direction);
    if (filter.leave_out_self_loops && peer == node) continue;
    if (filter.peer_type) {
      const NodeRecord* peer_record = graph.node(peer);
      if (peer_record == nullptr || peer_record->node_type != *filter.peer_type) continue;
    }
    ++count;
  }
  return count;
}

}  // namespace

std::expected<std::uint64_t, QueryTimedOut> storage_count_incident_edges(const GraphBackend& backend, NodeIndex node,
                                                                         Direction direction,
                                                                         const IncidentEdgeFilter& filter,
                                                                         Deadline deadline) {
  return count_incident_edges(memory_graph_or_fault(backend).graph, node, direction, filter, deadline);
}

std::expected<std::shared_ptr<const PeerCountMap>, QueryTimedOut> storage_peer_counts(const GraphBackend& backend,
                                                                                      InternedKey connection_type,
                                                                                      Direction direction,
                                                                                      Deadline deadline) {
  switch (backend.kind()) {
    case BackendKind::Memory: {
      auto table = memory_graph_peer_counts(*backend.memory_graph(), connection_type, deadline);
      if (!table) return std::unexpected(table.error());
      return (*table)->map(direction);
    }
    case BackendKind::Forked:
    case BackendKind::Mapped:
    case BackendKind::Disk:
      // These keep no shared peer-count maps; the caller counts another way.
      return nullptr;
    case BackendKind::Recording:
      break;
  }
  backend_variant_missing(backend.kind());
}

std::optional<PeerCountMap> storage_peer_count_map_outgoing(const GraphBackend& backend, InternedKey connection_type) {
  if (backend.kind() == BackendKind::Forked) return std::nullopt;
  return memory_graph_peer_count_map_outgoing(memory_graph_or_fault(backend), connection_type);
}

std::expected<PeerCountMap, QueryTimedOut> storage_peer_count_map(const GraphBackend& backend,
                                                                  InternedKey connection_type, Direction direction,
                                                                  Deadline /*deadline*/) {
  // The in-memory graph builds its table without the deadline, so this never times out.
  return memory_graph_peer_count_map(memory_graph_or_fault(backend), connection_type, direction);
}

namespace {

std::optional<std::vector<NodeIndex>> no_string_index(const GraphBackend& backend) {
  switch (backend.kind()) {
    case BackendKind::Memory:
    case BackendKind::Forked:
      return std::nullopt;
    default:
      backend_variant_missing(backend.kind());
  }
}

}  // namespace

std::optional<std::vector<NodeIndex>> storage_string_index_lookup(const GraphBackend& backend,
                                                                  std::string_view /*property*/,
                                                                  std::string_view /*text*/) {
  return no_string_index(backend);
}

std::optional<std::vector<NodeIndex>> storage_string_index_prefix(const GraphBackend& backend,
                                                                  std::string_view /*property*/,
                                                                  std::string_view /*prefix*/) {
  return no_string_index(backend);
}

}  // namespace tessel::graph::storage
