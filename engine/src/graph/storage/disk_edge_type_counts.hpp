#pragma once

#include <expected>
#include <memory>
#include <optional>

#include "graph/storage/deadline.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/peer_count_table.hpp"

namespace tessel::graph::storage {

struct DiskGraph;

// The live edges of one connection type counted per node in one pass over the graph's endpoint records, by
// target going out and by source coming in (the peer of the direction), reading no edge record. The clock is
// read at the first edge and then every 2^20 edges; a passed deadline ends the count. The mapped endpoint
// array is read ahead while the count runs and its pages are let go run by run behind the pass, so that a
// count over a large graph does not keep the array resident.
std::expected<PeerCountMap, QueryTimedOut> disk_graph_edge_type_counts(const DiskGraph& graph,
                                                                       InternedKey connection_type,
                                                                       Direction direction, Deadline deadline);

// The same counts with one cell per node slot, for the fused counting operators that ask once per node; with
// `far_type`, only the edges whose far end is of that type count (by target, those from a source of the type;
// by source, those to a target of it), a node's type being the one its record carries.
std::expected<std::shared_ptr<const PeerCountArray>, QueryTimedOut> disk_graph_edge_type_count_array(
    const DiskGraph& graph, InternedKey connection_type, Direction direction, Deadline deadline,
    std::optional<InternedKey> far_type = std::nullopt);

}  // namespace tessel::graph::storage
