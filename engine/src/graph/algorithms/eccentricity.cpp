#include "graph/algorithms/eccentricity.hpp"

#include <algorithm>
#include <utility>
#include <string>

namespace tessel::graph::algorithms {

namespace {

constexpr std::uint64_t kStepsBetweenChecks = 1'024;

std::string node_cap_text(std::size_t n) {
  return "eccentricity/diameter is an all-pairs O(V\u00b7(V+E)) computation; the scoped subgraph has " +
         std::to_string(n) + " nodes (cap " + std::to_string(kEccentricityNodeCap) +
         "). Narrow it with {node_type, relationship} scoping, or compute on a smaller subgraph.";
}

}  // namespace

AlgorithmResult<std::vector<std::pair<NodeIndex, std::uint64_t>>> all_pairs_eccentricity(
    const dir_graph::DirGraph& graph, const StructuralScope& scope) {
  auto built = build_scoped_adjacency(graph, scoped_node_list(graph, scope), scope);
  if (!built) return std::unexpected(std::move(built.error()));
  const ScopedAdjacency& adjacency = *built;
  const std::size_t n = adjacency.nodes.size();
  if (n > kEccentricityNodeCap) return std::unexpected(node_cap_text(n));

  // A search marks the positions it reached with its own stamp, so the arrays are never cleared.
  std::vector<std::uint32_t> mark(n, 0);
  std::vector<std::uint32_t> distance(n, 0);
  std::vector<std::uint32_t> queue;
  queue.reserve(64);
  std::uint32_t stamp = 0;
  std::vector<std::pair<NodeIndex, std::uint64_t>> eccentricities;
  eccentricities.reserve(n);
  for (std::uint32_t s = 0; s < n; ++s) {
    if (s % kStepsBetweenChecks == 0 && scope.limits.reached()) return procedure_timeout_error();
    ++stamp;
    mark[s] = stamp;
    distance[s] = 0;
    queue.assign(1, s);
    std::uint64_t eccentricity = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      if (head > 0 && head % kStepsBetweenChecks == 0 && scope.limits.reached()) return procedure_timeout_error();
      const std::uint32_t m = queue[head];
      for (const std::uint32_t x : adjacency.neighbours[m]) {
        if (mark[x] == stamp) continue;
        mark[x] = stamp;
        distance[x] = distance[m] + 1;
        queue.push_back(x);
        eccentricity = std::max<std::uint64_t>(eccentricity, distance[x]);
      }
    }
    eccentricities.emplace_back(adjacency.nodes[s], eccentricity);
  }
  return eccentricities;
}

AlgorithmResult<std::int64_t> graph_diameter(const dir_graph::DirGraph& graph, const StructuralScope& scope) {
  auto eccentricities = all_pairs_eccentricity(graph, scope);
  if (!eccentricities) return std::unexpected(std::move(eccentricities.error()));
  std::uint64_t diameter = 0;
  for (const auto& [node, eccentricity] : *eccentricities) diameter = std::max(diameter, eccentricity);
  return static_cast<std::int64_t>(diameter);
}

}  // namespace tessel::graph::algorithms
