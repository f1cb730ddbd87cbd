/*
 * Counts, for one connection type, the edges arriving at each target and leaving each source, and
 * keeps the tables in the graph's caches. A request looks in the cache first; on a miss one pass
 * over the edge slots fills both sides together, and the finished table is stored for later
 * readers. The caches are mutable members, so this works on a const graph.
 */
#include "graph/storage/memory_peer_counts.hpp"

#include "error/internal_fault.hpp"
#include "graph/storage/chain_edge_count.hpp"

namespace tessel::graph::storage {
namespace {

// One pass over every edge slot; with a peer type an edge counts for its target only when its source is of the
// type, and for its source only when its target is.
std::expected<std::shared_ptr<const PeerCountTable>, QueryTimedOut> build_table(const StableGraph& graph,
                                                                                InternedKey connection_type,
                                                                                std::optional<InternedKey> peer_type,
                                                                                Deadline deadline) {
  // Sized by slots, not by live nodes: with slots 0 to 2 and node 1 vacant, node_count is 2 but
  // index 2 is still in use.
  PeerCountArray by_target(graph.node_slot_count());
  PeerCountArray by_source(graph.node_slot_count());
  DeadlineCheck check(deadline);
  const auto of_peer_type = [&](NodeIndex node) { return !peer_type || stable_node_type(graph, node) == peer_type; };
  for (EdgeIndex e = 0; e < graph.edge_slot_count(); ++e) {
    const EdgeRecord* record = graph.edge(e);
    if (record == nullptr) continue;
    // Vacant slots are skipped before this check, but live edges of other types reach it, so a
    // pass that matches few edges still notices the deadline.
    if (check.expired_at_next_item()) return std::unexpected(QueryTimedOut{});
    if (record->connection_type != connection_type) continue;
    const NodeIndex source = graph.edge_source(e);
    const NodeIndex target = graph.edge_target(e);
    // With peer type P, an edge from a P node to a Q node raises the target's count but not the
    // source's.
    if (of_peer_type(source)) by_target.add(target);
    if (of_peer_type(target)) by_source.add(source);
  }
  auto table = std::make_shared<PeerCountTable>();
  // The order matters: position 0 is read for outgoing and holds the counts by target, position 1
  // those by source.
  table->by_direction = {std::make_shared<const PeerCountArray>(std::move(by_target)),
                         std::make_shared<const PeerCountArray>(std::move(by_source))};
  return table;
}

}  // namespace

std::expected<std::shared_ptr<const PeerCountTable>, QueryTimedOut> memory_graph_peer_counts(
    const MemoryGraph& graph, InternedKey connection_type, Deadline deadline) {
  if (auto cached = graph.peer_counts.lookup(connection_type)) return cached;
  auto built = build_table(graph.graph, connection_type, std::nullopt, deadline);
  if (!built) return built;
  return graph.peer_counts.insert(connection_type, std::move(*built));
}

std::expected<std::shared_ptr<const PeerCountTable>, QueryTimedOut> memory_graph_labelled_peer_counts(
    const MemoryGraph& graph, InternedKey connection_type, InternedKey peer_type, Deadline deadline) {
  const LabelledPeerCountKey key{connection_type, peer_type};
  if (auto cached = graph.labelled_peer_counts.lookup(key)) return cached;
  auto built = build_table(graph.graph, connection_type, peer_type, deadline);
  if (!built) return built;
  return graph.labelled_peer_counts.insert(key, std::move(*built));
}

PeerCountMap memory_graph_peer_count_map(const MemoryGraph& graph, InternedKey connection_type, Direction direction) {
  auto table = memory_graph_peer_counts(graph, connection_type, std::nullopt);
  // Expiry is the one error build_table returns, and the call above sets no deadline.
  if (!table) error::raise_internal_fault("peer-count build without a deadline cannot time out");
  return (*table)->map(direction)->to_map();
}

PeerCountMap memory_graph_peer_count_map_outgoing(const MemoryGraph& graph, InternedKey connection_type) {
  return memory_graph_peer_count_map(graph, connection_type, Direction::Outgoing);
}

}  // namespace tessel::graph::storage
