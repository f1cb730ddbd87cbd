#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <utility>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

// Deletes the nodes with every relationship that touches them, and brings the type lists, the id, equality,
// composite, range and unique-value indexes and the secondary labels into step in the same call. With a
// change-record list every node-list removal is journalled at the position it held, so that rollback
// rebuilds each list exactly. Answers (nodes given, relationships deleted); an index naming no node counts
// in the first number and is otherwise skipped.
std::pair<std::uint64_t, std::uint64_t> delete_with_index_upkeep(DirGraph& graph,
                                                                 const hashing::FlatHashSet<NodeIndex>& nodes);

}  // namespace tessel::graph::dir_graph
