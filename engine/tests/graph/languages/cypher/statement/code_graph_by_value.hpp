#pragma once

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/dir_graph.hpp"

// The parts of the code-graph fixture that hold a graph by value; a test that includes this header includes the
// container's definition, one that only needs `code_graph_fixture.hpp` does not.
namespace tessel::graph::languages::cypher::statement::testing {

inline DirGraph build_code_graph() {
  DirGraph graph = DirGraph::new_empty();
  fill_code_graph(graph);
  return graph;
}

// The same graph with the endpoint types of its relationships recorded, as a batch load records them.
inline DirGraph code_graph_with_endpoints() {
  DirGraph graph = build_code_graph();
  record_code_graph_endpoints(graph);
  return graph;
}

}  // namespace tessel::graph::languages::cypher::statement::testing
