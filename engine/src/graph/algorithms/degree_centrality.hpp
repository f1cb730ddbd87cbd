#pragma once

#include <vector>

#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}  // namespace tessel::graph::storage

namespace tessel::graph::algorithms {

// The number of in-scope connections each node takes part in, either direction; a self-loop counts twice.
// Normalised, the count is divided by n - 1 (the largest possible degree) when there are two nodes or more.
AlgorithmResult<std::vector<ScoredNode>> compute_degree_centrality(const storage::GraphBackend& backend,
                                                                   const AlgorithmScope& scope, bool normalized);

}  // namespace tessel::graph::algorithms
