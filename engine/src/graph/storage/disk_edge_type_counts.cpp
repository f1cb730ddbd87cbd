#include "graph/storage/disk_edge_type_counts.hpp"

#include <algorithm>

#include "graph/storage/disk_graph.hpp"
#include "graph/storage/mapped/access_advice.hpp"

namespace tessel::graph::storage {

namespace {

// Endpoint records read between two releases of the pages read so far: 4 MiB of the array.
constexpr EdgeIndex kEdgesPerReleasedRun = EdgeIndex{1} << 18;

// Lets the pages of the mapped endpoint records [from, to) go, so that a pass over a large array keeps only
// the run it reads resident, not the whole array.
void release_read_run(const disk::DiskTopology& topology, EdgeIndex from, EdgeIndex to) {
  const auto& records = topology.edge_endpoints;
  if (!records.is_mapped() || from >= to || to > records.len()) return;
  const auto bytes = records.as_bytes();
  mapped::advise_access(bytes.data() + std::size_t{from} * sizeof(disk::EdgeEndpoints),
                        std::size_t{to - from} * sizeof(disk::EdgeEndpoints), mapped::AccessAdvice::drop);
}

// Hands `add` the peer of every live edge of the type whose far end (the source by target, the target by
// source) is of `far_type` when one is given; false when the deadline passed first.
template <typename Add>
bool count_edges_of_type(const DiskGraph& graph, InternedKey connection_type, Direction direction,
                         std::optional<InternedKey> far_type, Deadline deadline, Add add) {
  mapped::advise_array(graph.topology.edge_endpoints, mapped::AccessAdvice::sequential);
  // Edges taken in but not yet in the topology (a deferred CSR build) are not readable yet.
  const auto slots =
      static_cast<EdgeIndex>(std::min<std::uint64_t>(graph.topology.edge_slot_count(), graph.edges.size()));
  DeadlineCheck check(deadline);
  bool finished = true;
  EdgeIndex released = 0;
  // The records of a saved segment run by source: counted by target, one far end is asked about many edges
  // in a row.
  NodeIndex last_far = disk::kNoIndex;
  bool last_far_fits = false;
  for (EdgeIndex edge = 0; edge < slots; ++edge) {
    if (check.expired_at_next_item()) {
      finished = false;
      break;
    }
    if (edge - released == kEdgesPerReleasedRun) {
      release_read_run(graph.topology, released, edge);
      released = edge;
    }
    const disk::EdgeEndpoints ends = graph.topology.endpoints(edge);
    // A removed edge reads with no source.
    if (ends.source == disk::kNoIndex || ends.connection_type != connection_type.value) continue;
    const bool by_target = direction == Direction::Outgoing;
    if (far_type) {
      const NodeIndex far = by_target ? ends.source : ends.target;
      // A node's type is the one its record carries, as the per-node count reads it.
      if (far != last_far) {
        last_far = far;
        last_far_fits = graph.node_type(far) == far_type;
      }
      if (!last_far_fits) continue;
    }
    add(by_target ? ends.target : ends.source);
  }
  mapped::advise_array(graph.topology.edge_endpoints, mapped::AccessAdvice::drop);
  return finished;
}

}  // namespace

std::expected<PeerCountMap, QueryTimedOut> disk_graph_edge_type_counts(const DiskGraph& graph,
                                                                       InternedKey connection_type,
                                                                       Direction direction, Deadline deadline) {
  PeerCountMap counts;
  if (!count_edges_of_type(graph, connection_type, direction, std::nullopt, deadline,
                           [&](NodeIndex peer) { ++counts[peer]; }))
    return std::unexpected(QueryTimedOut{});
  return counts;
}

std::expected<std::shared_ptr<const PeerCountArray>, QueryTimedOut> disk_graph_edge_type_count_array(
    const DiskGraph& graph, InternedKey connection_type, Direction direction, Deadline deadline,
    std::optional<InternedKey> far_type) {
  const std::size_t node_slots = graph.topology.node_slot_count();
  auto counts = std::make_shared<PeerCountArray>(node_slots);
  // An end past the node slots is no node the array can hold; a sound root has none.
  if (!count_edges_of_type(graph, connection_type, direction, far_type, deadline, [&](NodeIndex peer) {
        if (peer < node_slots) counts->add(peer);
      }))
    return std::unexpected(QueryTimedOut{});
  return counts;
}

}  // namespace tessel::graph::storage
