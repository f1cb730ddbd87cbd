#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graph/algorithms/scoped_subgraph.hpp"

// The dependency frontier: the nodes not done yet whose prerequisites are all done. A relationship leaving a
// node points at one of its prerequisites.
namespace tessel::graph::algorithms {

// The candidates are the nodes of the scope's node types (every live node without them); the relationship
// types narrow the prerequisites, not the candidates. A candidate outside `done` is ready when every target of
// its outgoing relationships of the admitted types is in `done` (vacuously without any); it comes back with
// its prerequisite count, parallel relationships counted apart and a self-loop making it its own prerequisite.
// In candidate order. The limits are tested before every 65,536th candidate.
AlgorithmResult<std::vector<std::pair<NodeIndex, std::uint64_t>>> ready_set_frontier(const dir_graph::DirGraph& graph,
                                                                                     const StructuralScope& scope,
                                                                                     const NodeSet& done);

}  // namespace tessel::graph::algorithms
