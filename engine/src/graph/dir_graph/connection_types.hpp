#pragma once

#include "hashing/flat_hash.hpp"

#include "graph/storage/names/interner.hpp"
#include "graph/storage/stable_graph.hpp"

namespace tessel::graph::dir_graph {

// The connection types the live in-memory edge slots carry, scanned in ranges on up to `threads` threads. It
// reads the edge slots alone, so a load may run it beside stages that write node records.
hashing::FlatHashSet<storage::InternedKey> edge_connection_types(const storage::StableGraph& slots, unsigned threads);

}  // namespace tessel::graph::dir_graph
