#pragma once

#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"

// The names of a graph's node and connection types as the schema procedures list them.
namespace tessel::graph::languages::cypher::procedures {

// Every node type the graph knows of: those of the type index and those of the node-type metadata (a type
// declared before it has nodes), each once, in no particular order.
std::vector<std::string> node_type_names(const dir_graph::DirGraph& graph);

// `node_type_names` without the types under which the graph keeps its own recipe and skill records; the
// rest keep their order.
std::vector<std::string> visible_node_type_names(const dir_graph::DirGraph& graph);

// The connection types of the connection-type metadata and of the edges' per-type counts, sorted.
std::vector<std::string> relationship_type_names(const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::languages::cypher::procedures
