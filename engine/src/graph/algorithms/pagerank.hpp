#pragma once

#include <cstdint>
#include <vector>

#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}  // namespace tessel::graph::storage

namespace tessel::graph::algorithms {

struct PageRankOptions {
  double damping = 0.85;
  std::uint64_t max_iterations = 100;
  double tolerance = 1e-6;
};

// The stationary probabilities of a walk that follows connections in their direction and jumps to a uniform
// node with probability 1 - damping; the mass of nodes without outgoing connections is spread evenly.
// Parallel connections and self-loops all count. Iterates until the L1 change falls strictly below the
// tolerance or the iteration limit is reached; the limits are tested before every iteration.
// From kParallelWorkCount nodes each iteration's passes run on the scope's pool; the sums are taken over fixed
// blocks in block order in both modes, so the scores are the same whichever mode ran.
AlgorithmResult<std::vector<ScoredNode>> compute_pagerank(const storage::GraphBackend& backend,
                                                          const AlgorithmScope& scope, const PageRankOptions& options);

}  // namespace tessel::graph::algorithms
