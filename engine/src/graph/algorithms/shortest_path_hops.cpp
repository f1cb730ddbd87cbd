/*
 * Reduces the bidirectional search to a hop count, keeping a search error apart from an absent
 * path.
 */
#include "graph/algorithms/shortest_path_hops.hpp"

#include "graph/algorithms/bidirectional_path.hpp"

namespace tessel::graph::algorithms {

std::expected<std::optional<std::uint64_t>, storage::QueryTimedOut> shortest_path_hops(
    const storage::GraphBackend& backend, storage::NodeIndex from, storage::NodeIndex to, const RunLimits& limits) {
  const auto path = bidirectional_shortest_path(backend, from, to, std::nullopt, SearchDirection::Both, limits);
  if (!path) return std::unexpected(path.error());
  if (!*path) return std::nullopt;
  // The path includes both end nodes, so three nodes make 2 hops and a single node makes 0.
  return static_cast<std::uint64_t>((*path)->size() - 1);
}

}  // namespace tessel::graph::algorithms
