#pragma once

#include "graph/dir_graph/dir_graph_fwd.hpp"

// Over a column memory budget, the largest column stores moved to files: the save road runs it when the
// stores are already in shape, the column conversion after it rebuilt them, a node batch after it grew them.
namespace tessel::graph::dir_graph {

// Over the graph's column memory budget, spills the largest stores (heap estimate) into the graph's spill
// directory until the estimate fits; the directory is made once per graph and registered for removal.
// A store that fails to spill stays in memory. Never fails.
void maybe_spill_column_stores(DirGraph& graph);

}  // namespace tessel::graph::dir_graph
