#pragma once

#include "graph/dir_graph/dir_graph.hpp"

namespace tessel::graph::dir_graph {

// Whether a save must first move every node's properties into column stores: true unless the stores already
// hold every live node, type by type, as rows 0, 1, 2, ... in node order with matching titles.
bool needs_columnarize(const DirGraph& graph);

}  // namespace tessel::graph::dir_graph
