#pragma once

#include <string>

#include "graph/description/connections_section.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// The overview's list of what an agent can use beyond plain pattern matching, one hint line per capability:
// the full form looks at the graph for time series, spatial data, text indexes, embeddings and relationships;
// the large-graph form is fixed.
namespace tessel::graph::description {

void write_extensions(std::string& out, const dir_graph::DirGraph& graph, HintSyntax syntax);
void write_large_graph_extensions(std::string& out, const dir_graph::DirGraph& graph, HintSyntax syntax);

}  // namespace tessel::graph::description
