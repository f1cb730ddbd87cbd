#pragma once

#include <expected>
#include <memory>

#include "graph/storage/deadline.hpp"
#include "graph/storage/memory_graph.hpp"

namespace tessel::graph::storage {

// The peer counts of one connection type, from the cache or built by one pass over every edge slot and then
// cached. A deadline that passes during the build discards it and caches nothing.
std::expected<std::shared_ptr<const PeerCountTable>, QueryTimedOut> memory_graph_peer_counts(
    const MemoryGraph& graph, InternedKey connection_type, Deadline deadline);

// The peer counts of one connection type counting only the edges whose peer is of `peer_type`: by target,
// the edges from a source of the type; by source, the edges to a target of it. Cached like the plain ones.
std::expected<std::shared_ptr<const PeerCountTable>, QueryTimedOut> memory_graph_labelled_peer_counts(
    const MemoryGraph& graph, InternedKey connection_type, InternedKey peer_type, Deadline deadline);

// Owned copies of one direction's counts (position 0 for outgoing: by target).
PeerCountMap memory_graph_peer_count_map(const MemoryGraph& graph, InternedKey connection_type, Direction direction);
PeerCountMap memory_graph_peer_count_map_outgoing(const MemoryGraph& graph, InternedKey connection_type);

}  // namespace tessel::graph::storage
