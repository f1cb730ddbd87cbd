#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graph/algorithms/scoped_subgraph.hpp"

namespace tessel::graph::algorithms {

// The largest scope the all-pairs searches run on; one node more is refused.
inline constexpr std::uint64_t kEccentricityNodeCap = 20'000;

// For each scoped node, the most hops to any node it reaches (0 for an isolated node), by breadth-first
// searches from every node over the undirected scoped subgraph, 64 at a time; in scoped-node-list order.
// Refuses a scope above the node cap. The limits are tested before every 64 sources and every 1,024th node a
// layer expands.
AlgorithmResult<std::vector<std::pair<NodeIndex, std::uint64_t>>> all_pairs_eccentricity(
    const dir_graph::DirGraph& graph, const StructuralScope& scope);

// The largest eccentricity; 0 for an empty scope.
AlgorithmResult<std::int64_t> graph_diameter(const dir_graph::DirGraph& graph, const StructuralScope& scope);

}  // namespace tessel::graph::algorithms
