#include "graph/storage/backend_counts.hpp"

#include <algorithm>

#include "graph/storage/backend.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/chain_edge_count.hpp"
#include "graph/storage/disk_edge_type_counts.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/fork_overlay.hpp"
#include "graph/storage/mapped/access_advice.hpp"
#include "graph/storage/mapped_graph.hpp"
#include "graph/storage/memory_peer_counts.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::storage {

std::expected<std::uint64_t, QueryTimedOut> storage_count_incident_edges(const GraphBackend& backend, NodeIndex node,
                                                                         Direction direction,
                                                                         const IncidentEdgeFilter& filter,
                                                                         Deadline deadline) {
  if (const ForkOverlay* fork = backend.fork()) {
    // Without edge changes the chain is the base's, and so are the peers' records the filter reads.
    if (!fork->has_edge_changes()) {
      const StableGraph& base = fork->base->graph;
      return count_chain_edges(ChainEdges(base, node, direction), node, direction, filter, deadline,
                                  [&](NodeIndex peer) { return stable_node_type(base, peer); });
    }
    return count_chain_edges(ChainEdges(*fork, node, direction), node, direction, filter, deadline,
                                [&](NodeIndex peer) {
                                  const NodeRecord* record = fork->node(peer);
                                  return record != nullptr ? std::optional<InternedKey>(record->node_type) : std::nullopt;
                                });
  }
  if (const DiskGraph* disk = backend.disk()) {
    // Over ranges sorted by type, the type's part of the node's range is found by binary search and counted
    // by its bounds (a peer type reads the peers' slots): no edge's endpoints are read per edge, so a count
    // over every node of a label does not read the whole endpoint array. A node's type is its slot's, as a
    // record made from the slot takes it and no write changes it.
    if (filter.connection_type && disk->topology.csr_sorted_by_type) {
      DeadlineCheck check(deadline);
      if (check.expired_at_next_item()) return std::unexpected(QueryTimedOut{});
      const auto peer_type = filter.peer_type ? std::optional<std::uint64_t>(filter.peer_type->value) : std::nullopt;
      return disk->topology.count_incident_edges(
          node, direction == Direction::Outgoing ? disk::DiskDirection::Outgoing : disk::DiskDirection::Incoming,
          filter.connection_type->value, peer_type, filter.leave_out_self_loops);
    }
    return count_chain_edges(ChainEdges::topology_only(*disk, node, direction), node, direction, filter, deadline,
                                [&](NodeIndex peer) { return disk->node_type(peer); });
  }
  if (const MappedGraph* mapped = backend.mapped()) {
    return mapped_graph_count_incident_edges(*mapped, node, direction, filter, deadline);
  }
  const StableGraph& graph = memory_graph_or_fault(backend).graph;
  return count_chain_edges(ChainEdges(graph, node, direction), node, direction, filter, deadline,
                              [&](NodeIndex peer) { return stable_node_type(graph, peer); });
}

hashing::FlatHashMap<InternedKey, std::uint64_t> storage_edge_counts_by_type(const GraphBackend& backend) {
  hashing::FlatHashMap<InternedKey, std::uint64_t> counts;
  if (const DiskGraph* disk = backend.disk()) {
    // A removed edge reads with no source. Edges of one type come in long runs, so a run is counted before
    // the map is touched.
    const auto slots = static_cast<EdgeIndex>(std::min<std::uint64_t>(disk->topology.edge_slot_count(), disk->edges.size()));
    std::uint64_t run_type = 0, run = 0;
    for (EdgeIndex edge = 0; edge < slots; ++edge) {
      const disk::EdgeEndpoints ends = disk->topology.endpoints(edge);
      if (ends.source == kNoIndex) continue;
      if (run != 0 && ends.connection_type != run_type) {
        counts[InternedKey{run_type}] += run;
        run = 0;
      }
      run_type = ends.connection_type;
      ++run;
    }
    if (run != 0) counts[InternedKey{run_type}] += run;
    // A walk of every edge: its pages go, as those of the other walks over the endpoints do.
    mapped::advise_array(disk->topology.edge_endpoints, mapped::AccessAdvice::drop);
    return counts;
  }
  EdgeReferences edges = storage_edge_references(backend);
  while (auto edge = edges.next()) ++counts[edge->connection_type];
  return counts;
}

hashing::FlatHashSet<InternedKey> storage_connection_types(const GraphBackend& backend) {
  hashing::FlatHashSet<InternedKey> types;
  if (const DiskGraph* disk = backend.disk()) {
    const disk::DiskTopology& topology = disk->topology;
    if (topology.as_saved()) {
      for (const auto& segment : topology.segments) {
        for (const std::uint64_t type : segment.conn_types) types.insert(InternedKey{type});
      }
      return types;
    }
  }
  for (const auto& [type, count] : storage_edge_counts_by_type(backend)) types.insert(type);
  return types;
}

std::expected<std::shared_ptr<const PeerCountArray>, QueryTimedOut> storage_peer_counts(
    const GraphBackend& backend, InternedKey connection_type, Direction direction, Deadline deadline,
    std::optional<InternedKey> peer_type) {
  switch (backend.kind()) {
    case BackendKind::Memory: {
      auto table = peer_type ? memory_graph_labelled_peer_counts(*backend.memory_graph(), connection_type, *peer_type,
                                                                 deadline)
                             : memory_graph_peer_counts(*backend.memory_graph(), connection_type, deadline);
      if (!table) return std::unexpected(table.error());
      return (*table)->map(direction);
    }
    case BackendKind::Disk:
      // Counted afresh by one pass over the endpoint records: the disk graph keeps no tables in memory. The
      // pass reads no adjacency entry, so a count over every node of a label does not page in the CSR.
      return disk_graph_edge_type_count_array(*backend.disk(), connection_type, direction, deadline, peer_type);
    case BackendKind::Forked:
    case BackendKind::Mapped:
      // These keep no shared peer-count maps; the caller counts another way.
      return nullptr;
    case BackendKind::Recording:
      break;
  }
  backend_variant_missing(backend.kind());
}

std::optional<PeerCountMap> storage_peer_count_map_outgoing(const GraphBackend& backend, InternedKey connection_type) {
  if (backend.kind() == BackendKind::Forked || backend.kind() == BackendKind::Disk) return std::nullopt;
  return memory_graph_peer_count_map_outgoing(memory_graph_or_fault(backend), connection_type);
}

std::expected<PeerCountMap, QueryTimedOut> storage_peer_count_map(const GraphBackend& backend,
                                                                  InternedKey connection_type, Direction direction,
                                                                  Deadline deadline) {
  if (const DiskGraph* disk = backend.disk()) return disk_graph_edge_type_counts(*disk, connection_type, direction, deadline);
  if (backend.kind() == BackendKind::Forked) {
    PeerCountMap counts;
    EdgeReferences edges = storage_edge_references(backend);
    while (auto edge = edges.next()) {
      if (edge->connection_type == connection_type) ++counts[edge->peer(direction)];
    }
    return counts;
  }
  // The in-memory graph builds its table without the deadline, so this never times out.
  return memory_graph_peer_count_map(memory_graph_or_fault(backend), connection_type, direction);
}

namespace {

// The mapped graph's cached index of the text property over every node type (built by one pass over the
// nodes), or null on a backend that keeps none.
std::shared_ptr<const mapped::SortedStringIndex> cached_string_index(const GraphBackend& backend,
                                                                     std::string_view property,
                                                                     const NodeTextReader& read) {
  const MappedGraph* graph = backend.mapped();
  if (graph == nullptr) return nullptr;
  return mapped_string_index_cached(*graph, std::nullopt, property, [&] {
    std::vector<std::pair<std::string, NodeIndex>> texts;
    NodeIndices nodes = storage_node_indices(backend);
    while (auto node = nodes.next()) {
      if (std::optional<std::string> text = read(*node)) texts.emplace_back(std::move(*text), *node);
    }
    std::sort(texts.begin(), texts.end());
    mapped::SortedStringIndex index;
    index.keys.reserve(texts.size());
    index.values.reserve(texts.size());
    for (auto& [text, node] : texts) {
      index.keys.push_back(std::move(text));
      index.values.push_back(node);
    }
    return index;
  });
}

// The nodes the index answers, ascending; an index fault becomes none, so the caller finds the nodes another way.
std::optional<std::vector<NodeIndex>> index_answer(std::expected<std::vector<NodeIndex>, std::string> found) {
  if (!found) return std::nullopt;
  std::sort(found->begin(), found->end());
  return std::move(*found);
}

}  // namespace

std::optional<std::vector<NodeIndex>> storage_string_index_lookup(const GraphBackend& backend,
                                                                  std::string_view property, std::string_view text,
                                                                  const NodeTextReader& read) {
  const auto index = cached_string_index(backend, property, read);
  if (index == nullptr) return std::nullopt;
  return index_answer(mapped::mapped_string_index_lookup(*index, text));
}

std::optional<std::vector<NodeIndex>> storage_string_index_prefix(const GraphBackend& backend,
                                                                  std::string_view property, std::string_view prefix,
                                                                  const NodeTextReader& read) {
  const auto index = cached_string_index(backend, property, read);
  if (index == nullptr) return std::nullopt;
  return index_answer(mapped::mapped_string_index_prefix(*index, prefix));
}

}  // namespace tessel::graph::storage
