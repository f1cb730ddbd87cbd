#pragma once

#include <cstdint>
#include <vector>

#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/algorithms/community_graph.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}  // namespace tessel::graph::storage

namespace tessel::graph::algorithms {

// Every node starts with a label of its own and, pass by pass, adopts the label most frequent among its
// neighbours (each counted once; a self-loop counts the node's own label), the one met first winning a tie;
// labels change at once, so later nodes of a pass see them. Stops after a pass without change or after
// `max_iterations` passes; the limits are tested before every pass. Communities are numbered 0, 1, ... in
// the order their labels first appear along the node list; one assignment per node in node-list order.
AlgorithmResult<std::vector<CommunityAssignment>> label_propagation_communities(const storage::GraphBackend& backend,
                                                                                const AlgorithmScope& scope,
                                                                                std::uint64_t max_iterations);

}  // namespace tessel::graph::algorithms
