/*
 * Answers edge counts and sorted text indexes over an in-memory graph, building each table on
 * first request and keeping it in caches held by the graph. A count without a connection type
 * walks the node's edge chain; one with a type reads a per-type table made by a pass over all edge
 * slots. The functions take a const graph yet fill its caches, and compare no cached table with
 * the slots, so a change to edges or indexed texts must be followed by clearing the matching
 * cache.
 */
#include "graph/storage/mapped_graph.hpp"

#include <algorithm>

#include "graph/storage/chain_edge_count.hpp"

namespace tessel::graph::storage {

std::shared_ptr<MappedGraph> mapped_graph_from_memory(MemoryGraph slots) {
  auto graph = std::make_shared<MappedGraph>();
  graph->slots = std::move(slots);
  return graph;
}

// Drops the per-type edge tables only; the string indexes stay.
void clear_graph_cache_map(MappedGraph& graph) { graph.peer_counts.clear(); }

void clear_graph_read_caches(MappedGraph& graph) {
  graph.string_indexes_by_type.clear();
  graph.string_indexes_by_property.clear();
}

std::shared_ptr<const MappedPeerCountTable> mapped_graph_peer_counts(const MappedGraph& graph,
                                                                     InternedKey connection_type) {
  if (auto cached = graph.peer_counts.lookup(connection_type)) return cached;
  const StableGraph& slots = graph.slots.graph;
  EdgeListsByNode by_source;
  EdgeListsByNode by_target;
  auto table = std::make_shared<MappedPeerCountTable>();
  const auto edge_slots = static_cast<EdgeIndex>(slots.edge_slot_count());
  // Slots are visited upward, so each node's lists come out ascending by edge index.
  for (EdgeIndex edge = 0; edge < edge_slots; ++edge) {
    // The slot count includes slots without a live edge, so each one is tested before its record
    // is read.
    if (!slots.edge_live(edge)) continue;
    const EdgeRecord* record = slots.edge(edge);
    if (record == nullptr || record->connection_type != connection_type) continue;
    const NodeIndex source = slots.edge_source(edge);
    const NodeIndex target = slots.edge_target(edge);
    by_source[source].push_back(edge);
    by_target[target].push_back(edge);
    // A self-loop counts on both sides: an edge 5 -> 5 adds one to target_counts[5] and one to
    // source_counts[5].
    ++table->target_counts[target];
    ++table->source_counts[source];
  }
  table->by_source = build_peer_counts(std::move(by_source));
  table->by_target = build_peer_counts(std::move(by_target));
  return graph.peer_counts.insert(connection_type, std::move(table));
}

std::expected<std::uint64_t, QueryTimedOut> mapped_graph_count_incident_edges(const MappedGraph& graph, NodeIndex node,
                                                                              Direction direction,
                                                                              const IncidentEdgeFilter& filter,
                                                                              Deadline deadline) {
  const StableGraph& slots = graph.slots.graph;
  if (!filter.connection_type) {
    return count_chain_edges(ChainEdges(slots, node, direction), node, direction, filter, deadline,
                             [&](NodeIndex peer) { return stable_node_type(slots, peer); });
  }
  DeadlineCheck check(deadline);
  const std::shared_ptr<const MappedPeerCountTable> table = mapped_graph_peer_counts(graph, *filter.connection_type);
  const TypeAdjacency& side = table->side(direction);
  // Needs side.nodes in ascending order; a node without edges of this type in this direction is
  // absent and counts 0.
  const auto found = std::lower_bound(side.nodes.begin(), side.nodes.end(), node);
  if (found == side.nodes.end() || *found != node) return 0;
  const auto position = static_cast<std::size_t>(found - side.nodes.begin());
  // Edges of nodes[i] occupy [offsets[i], offsets[i + 1]): with offsets 0, 2, 5 the node at
  // position 1 has 5 - 2 = 3 edges.
  const std::uint32_t begin = side.offsets[position];
  const std::uint32_t end = side.offsets[position + 1];
  if (!filter.peer_type && !filter.leave_out_self_loops && !deadline) return end - begin;
  std::uint64_t count = 0;
  for (std::uint32_t at = begin; at < end; ++at) {
    // Running out of time gives an error, never a partial count.
    if (check.expired_at_next_item()) return std::unexpected(QueryTimedOut{});
    const EdgeIndex edge = side.edges[at];
    const NodeIndex peer = direction == Direction::Outgoing ? slots.edge_target(edge) : slots.edge_source(edge);
    if (filter.leave_out_self_loops && peer == node) continue;
    if (filter.peer_type && stable_node_type(slots, peer) != *filter.peer_type) continue;
    ++count;
  }
  return count;
}

std::shared_ptr<const mapped::SortedStringIndex> mapped_string_index_cached(
    const MappedGraph& graph, std::optional<std::string_view> node_type, std::string_view property,
    const std::function<mapped::SortedStringIndex()>& build) {
  // An absent type and an empty one differ: only the absent one uses the property-wide cache.
  // `build` runs only on a miss and must match the type and property given, since the key is all a
  // later lookup compares.
  if (node_type) {
    std::pair<std::string, std::string> key(*node_type, property);
    if (auto cached = graph.string_indexes_by_type.lookup(key)) return cached;
    return graph.string_indexes_by_type.insert(key, std::make_shared<const mapped::SortedStringIndex>(build()));
  }
  std::string key(property);
  if (auto cached = graph.string_indexes_by_property.lookup(key)) return cached;
  return graph.string_indexes_by_property.insert(key, std::make_shared<const mapped::SortedStringIndex>(build()));
}

}  // namespace tessel::graph::storage
