/*
 * Puts a `DirGraph`, newly made or copy-constructed from the caller's, on the heap under a shared
 * handle of its own.
 */
#include "support/shared_graphs.hpp"

#include <memory>

#include "graph/dir_graph/dir_graph.hpp"

namespace tessel::testing {

graph::dir_graph::SharedGraph new_empty_graph() {
  return std::make_shared<graph::dir_graph::DirGraph>(graph::dir_graph::DirGraph::new_empty());
}

graph::dir_graph::SharedGraph copied_graph(const graph::dir_graph::DirGraph& graph) {
  return std::make_shared<graph::dir_graph::DirGraph>(graph);
}

}  // namespace tessel::testing
