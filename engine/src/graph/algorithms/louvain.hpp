#pragma once

#include <optional>
#include <string>

#include "graph/algorithms/community_graph.hpp"

// Multilevel modularity optimisation: nodes move one at a time to the neighbouring community that raises the
// modularity most, then each community becomes one node of the next level, until a level merges nothing.
namespace tessel::graph::algorithms {

struct CommunityOptions {
  double resolution = 1.0;
  std::optional<std::string> weight_property;
};

// Visits the nodes in order, pass after pass, moving each to the community of highest gain (γ = resolution):
// the first met in the node's list wins a tie, and a gain of 0 or less (or NaN) never moves a node. Starts
// from `initial` (ids below the node count) or from singletons; stops after a pass without a move or after
// 100 passes. The limits are tested before every pass. Ids are not renumbered.
AlgorithmResult<Partition> local_moving(double resolution, const CommunityGraph& graph,
                                        const std::optional<Partition>& initial, const RunLimits& limits);

// Levels are recorded while they merge something: the first always, a later one only when it has fewer
// communities than the level below. Deterministic: no random numbers, fixed tie-breaks.
AlgorithmResult<CommunityResult> louvain_communities(const storage::GraphBackend& backend, const AlgorithmScope& scope,
                                                     const CommunityOptions& options);

}  // namespace tessel::graph::algorithms
