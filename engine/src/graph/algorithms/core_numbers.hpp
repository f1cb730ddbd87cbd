#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graph/algorithms/scoped_subgraph.hpp"

namespace tessel::graph::algorithms {

// The core number of each scoped node, in scoped-node-list order, by bucket peeling over the scoped simple
// graph (parallel relationships count once, self-loops not at all).
AlgorithmResult<std::vector<std::pair<NodeIndex, std::uint64_t>>> compute_coreness(const dir_graph::DirGraph& graph,
                                                                                   const StructuralScope& scope);

}  // namespace tessel::graph::algorithms
