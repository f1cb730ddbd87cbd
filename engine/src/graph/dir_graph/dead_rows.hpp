#pragma once

#include "graph/dir_graph/dir_graph_fwd.hpp"

// Rows of removed nodes stay in their type's column store (a removal only marks its row absent) until a
// save drops them, so that a generation holds a row per live node and no more.
namespace tessel::graph::dir_graph {

// For a disk-mode graph: every node type whose column store holds more rows than the type has live nodes
// gets a new store with the rows of its live nodes alone, in node order, with the same columns and column
// kinds; each of those nodes is pointed at its new row (slot and record alike). A type whose rows all
// belong to live nodes keeps its store untouched, and so does a type with a live node whose data is not in
// a row (the save's column conversion rebuilds that one whole). The stores replaced, the graph spills its
// column stores when they exceed its column memory budget. Nothing happens for another backend. The caller
// holds the graph uniquely and a reader guard of its records.
void drop_dead_rows(DirGraph& graph);

}  // namespace tessel::graph::dir_graph
