#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"

// The two centralities measured by breadth-first searches from a list of sources.
namespace tessel::graph::storage {
class GraphBackend;
}  // namespace tessel::graph::storage

namespace tessel::graph::algorithms {

struct PathCentralityOptions {
  bool normalized = true;
  std::optional<std::uint64_t> sample_size;
};

// Brandes' betweenness on the undirected, unweighted view (parallel connections and self-loops count once and
// not at all). Each pair is counted from both ends and halved; normalised, scaled by 2 / ((n-1)(n-2)); with a
// sample of k < n sources, scaled by n / k. One score per node in scope; with fewer than 3 nodes every score
// is 0 and no connection is read. The limits are tested before every tenth source. From kParallelWorkCount
// nodes the sources are cut into one run per worker, each accumulating into its own scores, which are added
// in run order (the same answer on every run with the same pool width).
AlgorithmResult<std::vector<ScoredNode>> compute_betweenness(const storage::GraphBackend& backend,
                                                             const AlgorithmScope& scope,
                                                             const PathCentralityOptions& options);

// For each source s, how close the nodes with a directed path to s are: (r - 1) / (sum of their distances to
// s), r counting s itself, times (r - 1) / (n - 1) when normalised; 0 when nothing reaches s. One score per
// source. The limits are tested before every tenth source. From kParallelWorkCount sources they are scored
// on the scope's pool, each worker testing the limits before every hundredth; the list is the sequential one.
AlgorithmResult<std::vector<ScoredNode>> compute_closeness(const storage::GraphBackend& backend,
                                                           const AlgorithmScope& scope,
                                                           const PathCentralityOptions& options);

}  // namespace tessel::graph::algorithms
