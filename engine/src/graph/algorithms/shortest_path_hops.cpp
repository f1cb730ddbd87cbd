#include "graph/algorithms/shortest_path_hops.hpp"

#include <absl/container/flat_hash_set.h>

#include <utility>
#include <vector>

#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::algorithms {

std::expected<std::optional<std::uint64_t>, storage::QueryTimedOut> shortest_path_hops(
    const storage::GraphBackend& backend, storage::NodeIndex from, storage::NodeIndex to, const RunLimits& limits) {
  if (from == to) return std::uint64_t{0};
  std::uint64_t visited = 0;
  absl::flat_hash_set<storage::NodeIndex> seen{from};
  std::vector<storage::NodeIndex> layer{from};
  std::vector<storage::NodeIndex> next;
  for (std::uint64_t hops = 1; !layer.empty(); ++hops) {
    next.clear();
    for (const storage::NodeIndex node : layer) {
      if (visited++ % storage::DeadlineCheck::kStride == 0 && limits.reached())
        return std::unexpected(storage::QueryTimedOut{});
      auto neighbours = storage::storage_neighbors_undirected(backend, node);
      while (const auto peer = neighbours.next()) {
        if (*peer == to) return hops;
        if (seen.insert(*peer).second) next.push_back(*peer);
      }
    }
    std::swap(layer, next);
  }
  return std::nullopt;
}

}  // namespace tessel::graph::algorithms
