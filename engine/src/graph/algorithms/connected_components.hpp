#pragma once

#include <vector>

#include "graph/algorithms/scoped_subgraph.hpp"

namespace tessel::graph::algorithms {

// The members of one weakly connected component, in scoped-node-list order.
using Component = std::vector<NodeIndex>;

// The weakly connected components of the scoped subgraph, largest first (equal sizes in no fixed order). One
// pass over the relationships with a union-find; the limits are tested at every 2^20-th relationship.
AlgorithmResult<std::vector<Component>> compute_connected_components(const dir_graph::DirGraph& graph,
                                                                     const StructuralScope& scope);

}  // namespace tessel::graph::algorithms
