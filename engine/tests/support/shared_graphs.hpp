#pragma once

#include "graph/dir_graph/dir_graph_fwd.hpp"

// Graphs a test holds through the shared handle the engine object and the front ends hold theirs by. A test
// that only makes graphs, copies them and hands them to the product's free functions then includes no
// definition of the container, and is not rebuilt when the container's class changes. The bodies live in the
// test-support library.
namespace tessel::testing {

// A new empty graph held in memory, as `DirGraph::new_empty()` makes it (no library stamp, no declarations).
graph::dir_graph::SharedGraph new_empty_graph();

// A handle of its own on a copy of `graph`: writes through either leave the other as it was.
graph::dir_graph::SharedGraph copied_graph(const graph::dir_graph::DirGraph& graph);

}  // namespace tessel::testing
