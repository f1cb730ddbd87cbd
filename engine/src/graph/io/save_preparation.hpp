#pragma once

#include "graph/dir_graph/dir_graph.hpp"

// What a graph needs before it is written as a portable file: every node's properties in its type's
// column store, rows in node order, and, over a column memory budget, the largest stores moved to files.
namespace tessel::graph::io {

// Rebuilds every type's column store from the live nodes (ids, titles and properties, whatever form they
// are held in), one row per node in ascending node order, and points each node at its row. Removed nodes
// leave no rows behind. Never fails.
void columnarize_nodes(dir_graph::DirGraph& graph);

// Over the graph's column memory budget, spills the largest stores (heap estimate) into the graph's spill
// directory until the estimate fits; the directory is made once per graph and registered for removal.
// A store that fails to spill stays in memory. Never fails.
void maybe_spill_column_stores(dir_graph::DirGraph& graph);

}  // namespace tessel::graph::io
