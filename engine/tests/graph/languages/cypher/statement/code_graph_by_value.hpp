#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/spatial_declaration.hpp"

// The parts of the code-graph fixture that hold a graph by value or call the container's members; a test that
// includes this header includes the container's definition, one that only needs `code_graph_fixture.hpp` does
// not.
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

// Declares the shape of each `shaped` label in its WKT property "wkt" and the location of each `located` label in
// its properties "lat" and "lon".
inline void declare_spatial_labels(DirGraph& graph, std::initializer_list<std::string_view> shaped,
                                   std::initializer_list<std::string_view> located) {
  dir_graph::SpatialConfig shape;
  shape.geometry = "wkt";
  for (const std::string_view label : shaped) dir_graph::merge_spatial_config(graph, std::string(label), shape);
  dir_graph::SpatialConfig location;
  location.location = std::pair<std::string, std::string>{"lat", "lon"};
  for (const std::string_view label : located) dir_graph::merge_spatial_config(graph, std::string(label), location);
}

}  // namespace tessel::graph::languages::cypher::statement::testing
