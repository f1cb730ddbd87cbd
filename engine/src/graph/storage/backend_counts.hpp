#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/storage/deadline.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/peer_count_table.hpp"

namespace tessel::graph::storage {

class GraphBackend;

// Which of a node's edges a count takes: only edges of one connection type (when given), only those whose
// peer is a live node of one node type (when given), and optionally not the node's self-loops.
struct IncidentEdgeFilter {
  std::optional<InternedKey> connection_type;
  std::optional<InternedKey> peer_type;
  bool leave_out_self_loops = false;
};

// The number of the node's edges of a direction that pass the filter. With a deadline the clock is read
// before the first edge and then every 2^20 edges; on a disk graph whose ranges are sorted by type, a count
// of one type reads it once, before the node's range is counted.
std::expected<std::uint64_t, QueryTimedOut> storage_count_incident_edges(const GraphBackend& backend, NodeIndex node,
                                                                         Direction direction,
                                                                         const IncidentEdgeFilter& filter,
                                                                         Deadline deadline);

// The number of live edges of each connection type. A disk graph counts them from its endpoints and makes
// no edge record.
hashing::FlatHashMap<InternedKey, std::uint64_t> storage_edge_counts_by_type(const GraphBackend& backend);

// The connection types that live edges carry. A disk graph whose arrays and segment list are as the save
// that wrote them left them, and unchanged since the open, takes them from the list's summaries (written
// from those very edges); any other graph finds them from its edges.
hashing::FlatHashSet<InternedKey> storage_connection_types(const GraphBackend& backend);

// A count array pays once the anchors that ask it number at least one per this many edges of the graph:
// counting them one by one then costs about what the array's one pass over the edges costs (measured on a
// disk graph of 1,000,000 code functions and 4,000,000 calls, page cache warm, the pass breaks even near one
// anchor per 70 edges).
inline constexpr std::uint64_t kEdgesPerAnchorOfACountArray = 100;

// The direction's shared count array of one connection type (peer = target going out, source coming in), or
// null on a backend that keeps no peer-count tables; a disk graph counts it afresh, under the deadline. With a
// peer type only the edges whose far end is of that node type count (by target, those from a source of the
// type; by source, those to a target of it); the in-memory graph keeps such tables, a disk graph counts them
// afresh too.
std::expected<std::shared_ptr<const PeerCountArray>, QueryTimedOut> storage_peer_counts(
    const GraphBackend& backend, InternedKey connection_type, Direction direction, Deadline deadline,
    std::optional<InternedKey> peer_type = std::nullopt);
// An owned target -> count map, or none where the backend cannot give one cheaply.
std::optional<PeerCountMap> storage_peer_count_map_outgoing(const GraphBackend& backend, InternedKey connection_type);
// An owned map of the direction's counts.
std::expected<PeerCountMap, QueryTimedOut> storage_peer_count_map(const GraphBackend& backend,
                                                                  InternedKey connection_type, Direction direction,
                                                                  Deadline deadline);

// The text a node's property holds, read as the caller's statements read it, or none when it holds no text.
// The string index of a property is built with the first reader given for it and kept until a node changes,
// so every caller of one backend reads a property the same way.
using NodeTextReader = std::function<std::optional<std::string>(NodeIndex)>;

// Nodes whose text property equals (starts with) the text, in ascending node order, from the mapped graph's
// cached string index over every node type; none tells the caller to find the nodes another way (the other
// backends keep no such index).
std::optional<std::vector<NodeIndex>> storage_string_index_lookup(const GraphBackend& backend,
                                                                  std::string_view property, std::string_view text,
                                                                  const NodeTextReader& read);
std::optional<std::vector<NodeIndex>> storage_string_index_prefix(const GraphBackend& backend,
                                                                  std::string_view property, std::string_view prefix,
                                                                  const NodeTextReader& read);

}  // namespace tessel::graph::storage
