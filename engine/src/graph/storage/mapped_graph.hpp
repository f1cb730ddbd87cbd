#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "graph/storage/deadline.hpp"
#include "graph/storage/guarded_cache.hpp"
#include "graph/storage/mapped/sorted_string_index.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/peer_count_table.hpp"

namespace tessel::graph::storage {

// The edges of one connection type of a mapped graph, grouped by source and by target, with the count of
// each node's edges on either side. A node with no such edge has no entry in either map. Never changed
// after it is built; a table handed out keeps describing the edges it was built from.
struct MappedPeerCountTable {
  TypeAdjacency by_source;
  TypeAdjacency by_target;
  PeerCountMap target_counts;
  PeerCountMap source_counts;

  const TypeAdjacency& side(Direction direction) const noexcept {
    return direction == Direction::Outgoing ? by_source : by_target;
  }
};

struct NodeTypePropertyHash {
  std::size_t operator()(const std::pair<std::string, std::string>& key) const noexcept {
    const std::size_t first = std::hash<std::string>{}(key.first);
    return first ^ (std::hash<std::string>{}(key.second) + 0x9E3779B97F4A7C15ULL + (first << 6) + (first >> 2));
  }
};

using MappedPeerCountCache = GuardedCache<InternedKey, MappedPeerCountTable>;
using StringIndexByTypeCache =
    GuardedCache<std::pair<std::string, std::string>, mapped::SortedStringIndex, NodeTypePropertyHash>;
using StringIndexByPropertyCache = GuardedCache<std::string, mapped::SortedStringIndex>;

// The graph of the mapped backend: the same slots, slot mirror, column stores and undo journal as an
// in-memory graph (held as one, so every operation on them is the in-memory backend's own), whose column
// stores lie in memory-mapped column files, and the caches only this backend keeps. Shared by reference
// count; the first write through a shared holder copies it whole (a mapped graph is never forked). A copy
// shares the column stores and their files and starts with empty caches.
struct MappedGraph {
  MemoryGraph slots;
  mutable MappedPeerCountCache peer_counts;
  mutable StringIndexByTypeCache string_indexes_by_type;
  mutable StringIndexByPropertyCache string_indexes_by_property;
};

// A mapped graph over the slots, mirror, column stores and journal of an in-memory graph, with empty caches.
std::shared_ptr<MappedGraph> mapped_graph_from_memory(MemoryGraph slots);

// Empties the peer-count cache (after any change to the edges or a node removal).
void clear_graph_cache_map(MappedGraph& graph);
// Empties both string-index caches (after a node is added, removed or changed).
void clear_graph_read_caches(MappedGraph& graph);

// The cached table of a connection type, built by one pass over the edge slots on the first request.
std::shared_ptr<const MappedPeerCountTable> mapped_graph_peer_counts(const MappedGraph& graph,
                                                                     InternedKey connection_type);

struct IncidentEdgeFilter;

// The count of the node's edges of a direction that pass the filter, equal to the in-memory graph's chain
// count. With a connection type the node's edges are found in the type's table by binary search instead of
// walking the chain, so a count with no other filter and no deadline is a subtraction.
std::expected<std::uint64_t, QueryTimedOut> mapped_graph_count_incident_edges(const MappedGraph& graph, NodeIndex node,
                                                                              Direction direction,
                                                                              const IncidentEdgeFilter& filter,
                                                                              Deadline deadline);

// The sorted index of one text property over the nodes of one node type (of every node type when
// `node_type` is none), cached until a node is added, removed or changed. `build` makes it on a miss; it
// runs without any lock held, so two readers may both build it, and the first one stored is the one both get.
std::shared_ptr<const mapped::SortedStringIndex> mapped_string_index_cached(
    const MappedGraph& graph, std::optional<std::string_view> node_type, std::string_view property,
    const std::function<mapped::SortedStringIndex()>& build);

}  // namespace tessel::graph::storage
