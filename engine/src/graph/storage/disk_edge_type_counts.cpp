#include "graph/storage/disk_edge_type_counts.hpp"

#include <algorithm>

#include "graph/storage/disk_graph.hpp"
#include "graph/storage/mapped/access_advice.hpp"

namespace tessel::graph::storage {

namespace {

// Hands `add` the peer of every live edge of the type; false when the deadline passed first.
template <typename Add>
bool count_edges_of_type(const DiskGraph& graph, InternedKey connection_type, Direction direction,
                         Deadline deadline, Add add) {
  mapped::advise_array(graph.topology.edge_endpoints, mapped::AccessAdvice::sequential);
  // Edges taken in but not yet in the topology (a deferred CSR build) are not readable yet.
  const auto slots =
      static_cast<EdgeIndex>(std::min<std::uint64_t>(graph.topology.edge_slot_count(), graph.edges.size()));
  DeadlineCheck check(deadline);
  bool finished = true;
  for (EdgeIndex edge = 0; edge < slots; ++edge) {
    if (check.expired_at_next_item()) {
      finished = false;
      break;
    }
    const disk::EdgeEndpoints ends = graph.topology.endpoints(edge);
    // A removed edge reads with no source.
    if (ends.source == disk::kNoIndex || ends.connection_type != connection_type.value) continue;
    add(direction == Direction::Outgoing ? ends.target : ends.source);
  }
  mapped::advise_array(graph.topology.edge_endpoints, mapped::AccessAdvice::drop);
  return finished;
}

}  // namespace

std::expected<PeerCountMap, QueryTimedOut> disk_graph_edge_type_counts(const DiskGraph& graph,
                                                                       InternedKey connection_type,
                                                                       Direction direction, Deadline deadline) {
  PeerCountMap counts;
  if (!count_edges_of_type(graph, connection_type, direction, deadline, [&](NodeIndex peer) { ++counts[peer]; }))
    return std::unexpected(QueryTimedOut{});
  return counts;
}

std::expected<std::shared_ptr<const PeerCountArray>, QueryTimedOut> disk_graph_edge_type_count_array(
    const DiskGraph& graph, InternedKey connection_type, Direction direction, Deadline deadline) {
  const std::size_t node_slots = graph.topology.node_slot_count();
  auto counts = std::make_shared<PeerCountArray>(node_slots);
  // An end past the node slots is no node the array can hold; a sound root has none.
  if (!count_edges_of_type(graph, connection_type, direction, deadline, [&](NodeIndex peer) {
        if (peer < node_slots) counts->add(peer);
      }))
    return std::unexpected(QueryTimedOut{});
  return counts;
}

}  // namespace tessel::graph::storage
