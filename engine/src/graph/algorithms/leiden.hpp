#pragma once

#include "graph/algorithms/community_graph.hpp"
#include "graph/algorithms/louvain.hpp"

// Louvain's local moving followed by a refinement that splits every community into its connected pieces; the
// next level aggregates by piece, each piece starting inside the community it came from.
namespace tessel::graph::algorithms {

// The connected pieces of each community of `partition`: two nodes share a piece when a path of edges (of any
// weight) joins them inside their community. Pieces are numbered in the order of their lowest node.
Renumbered refine_into_pieces(const CommunityGraph& graph, const Partition& partition);

// Stops when a level records nothing new or leaves every node a piece of its own. Deterministic.
AlgorithmResult<CommunityResult> leiden_communities(const storage::GraphBackend& backend, const AlgorithmScope& scope,
                                                    const CommunityOptions& options);

}  // namespace tessel::graph::algorithms
