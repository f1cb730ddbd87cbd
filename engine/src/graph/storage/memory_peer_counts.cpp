#include "graph/storage/memory_peer_counts.hpp"

#include "error/internal_fault.hpp"

namespace tessel::graph::storage {
namespace {

std::expected<std::shared_ptr<const PeerCountTable>, QueryTimedOut> build_table(const StableGraph& graph,
                                                                                InternedKey connection_type,
                                                                                Deadline deadline) {
  PeerCountArray by_target(graph.node_slot_count());
  PeerCountArray by_source(graph.node_slot_count());
  DeadlineCheck check(deadline);
  for (EdgeIndex e = 0; e < graph.edge_slot_count(); ++e) {
    const EdgeRecord* record = graph.edge(e);
    if (record == nullptr) continue;
    if (check.expired_at_next_item()) return std::unexpected(QueryTimedOut{});
    if (record->connection_type != connection_type) continue;
    by_target.add(graph.edge_target(e));
    by_source.add(graph.edge_source(e));
  }
  auto table = std::make_shared<PeerCountTable>();
  table->by_direction = {std::make_shared<const PeerCountArray>(std::move(by_target)),
                         std::make_shared<const PeerCountArray>(std::move(by_source))};
  return table;
}

}  // namespace

std::expected<std::shared_ptr<const PeerCountTable>, QueryTimedOut> memory_graph_peer_counts(
    const MemoryGraph& graph, InternedKey connection_type, Deadline deadline) {
  if (auto cached = graph.peer_counts.lookup(connection_type)) return cached;
  auto built = build_table(graph.graph, connection_type, deadline);
  if (!built) return built;
  return graph.peer_counts.insert(connection_type, std::move(*built));
}

PeerCountMap memory_graph_peer_count_map(const MemoryGraph& graph, InternedKey connection_type, Direction direction) {
  auto table = memory_graph_peer_counts(graph, connection_type, std::nullopt);
  if (!table) error::raise_internal_fault("peer-count build without a deadline cannot time out");
  return (*table)->map(direction)->to_map();
}

PeerCountMap memory_graph_peer_count_map_outgoing(const MemoryGraph& graph, InternedKey connection_type) {
  return memory_graph_peer_count_map(graph, connection_type, Direction::Outgoing);
}

}  // namespace tessel::graph::storage
