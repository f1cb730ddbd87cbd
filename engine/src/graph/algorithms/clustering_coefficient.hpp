#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graph/algorithms/scoped_subgraph.hpp"

// Triangle measures over the undirected scoped subgraph: direction, parallel relationships and self-loops do
// not change them.
namespace tessel::graph::algorithms {

// For each scoped node, 2 x (relationships between its neighbours) / (d (d - 1)), 0 below two neighbours; in
// scoped-node-list order. The limits are tested before every 65,536th node.
AlgorithmResult<std::vector<std::pair<NodeIndex, double>>> local_clustering_coefficients(
    const dir_graph::DirGraph& graph, const StructuralScope& scope);

struct TriangleCount {
  std::uint64_t triangles = 0;
  // Three times the triangles over the connected triples; 0 when there are none.
  double transitivity = 0.0;
};

AlgorithmResult<TriangleCount> count_triangles(const dir_graph::DirGraph& graph, const StructuralScope& scope);

}  // namespace tessel::graph::algorithms
