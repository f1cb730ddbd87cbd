#pragma once

#include <string>
#include <string_view>

#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {
class SlotRanges;
}

namespace tessel::graph::dir_graph {

// The graph's relationship types and what its metadata records of each (the node types at its two ends, the
// kinds of its properties), as the pattern matcher, the loaders, the write statements and the procedures ask
// and record them. Each runs once per pattern, load or written relationship type, not per row; a unit that
// needs nothing else of the graph includes this header and knows the graph as `dir_graph_fwd.hpp` declares it.

// Whether some relationship of the graph has the type: the collected types when collected, else the metadata
// when it has entries, else the relationships themselves.
bool graph_has_connection_type(const DirGraph& graph, std::string_view connection_type);
// Fills the collected types once (from the metadata when it has entries, else from the edges, scanned in
// ranges on up to `threads` threads when they are in memory).
void collect_graph_connection_types(DirGraph& graph, unsigned threads = 1);
// Records the two end types and the property kinds of a type written between them. Types recorded without
// their ends (by older writers) first get them filled from the edges the graph holds.
void record_graph_connection_endpoint_types(DirGraph& graph, std::string_view connection_type,
                                            std::string_view source_type, std::string_view target_type,
                                            hashing::FlatHashMap<std::string, std::string> property_dtypes);
void record_graph_connection_property_type(DirGraph& graph, std::string_view connection_type,
                                           std::string_view property, std::string_view dtype);

// The connection types the live edge slots carry, scanned in ranges on up to `threads` threads. It reads the
// edge slots alone, so a load may run it beside stages that write node records.
hashing::FlatHashSet<storage::InternedKey> edge_connection_types(const storage::SlotRanges& slots, unsigned threads);

}  // namespace tessel::graph::dir_graph
