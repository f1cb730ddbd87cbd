#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

// The graph's node types and their type schemas (the property keys of each type in slot order), as the loaders,
// the batch writers, the write statements and the procedures ask, extend and rebuild them. Each runs once per
// statement, batch, load or written node, not per row of a read; a unit that needs nothing else of the graph
// includes this header and knows the graph as `dir_graph_fwd.hpp` declares it. Whether a type is known is
// asked through `graph_reads.hpp` (`graph_has_node_type`), which the code-graph builder may reach.

// Gives the type's schema a slot for every key it lacks; a schema shared with a copy of the graph is copied
// first, and none is when every key has its slot.
void extend_graph_type_schema(DirGraph& graph, std::string_view type, std::span<const InternedKey> keys);
// The type schemas made anew: from the node metadata when it has entries, else from the live nodes.
void rebuild_graph_type_schemas(DirGraph& graph);
// Every live node with its type name (borrowed from the interner), in storage order.
std::vector<std::pair<std::string_view, NodeIndex>> graph_nodes_by_type(const DirGraph& graph);
// Builds the type's id index when it has none; a duplicate id warns into the collector (standard error when
// none is given).
void ensure_graph_id_index(DirGraph& graph, std::string_view type, DuplicateIdCollector* duplicate_ids);
// Rebuilds the type schemas and the type index of a freshly loaded graph; an in-memory graph's nodes are
// scanned in ranges on up to `threads` threads.
void rebuild_graph_type_schemas_and_index(DirGraph& graph, unsigned threads = 1);

}  // namespace tessel::graph::dir_graph
