#pragma once

#include "graph/dir_graph/dir_graph_fwd.hpp"

// Rows of removed nodes stay in their type's column store (a removal only marks its row absent) until a
// save drops them, so that a generation holds a row per live node and no more.
namespace tessel::graph::dir_graph {

// The storage's rows of removed nodes dropped (`storage::storage_drop_dead_rows`, which acts on a disk-mode
// graph alone); where stores were replaced, the graph then spills its column stores when they exceed its
// column memory budget. The caller holds the graph uniquely and a reader guard of its records.
void drop_dead_rows(DirGraph& graph);

}  // namespace tessel::graph::dir_graph
