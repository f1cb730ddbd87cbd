#include "graph/algorithms/core_numbers.hpp"

#include <algorithm>
#include <utility>

namespace tessel::graph::algorithms {

AlgorithmResult<std::vector<std::pair<NodeIndex, std::uint64_t>>> compute_coreness(const dir_graph::DirGraph& graph,
                                                                                   const StructuralScope& scope) {
  auto built = build_scoped_adjacency(graph, scoped_node_list(graph, scope), scope);
  if (!built) return std::unexpected(std::move(built.error()));
  const ScopedAdjacency& adjacency = *built;
  const std::size_t n = adjacency.nodes.size();
  std::vector<std::pair<NodeIndex, std::uint64_t>> coreness;
  if (n == 0) return coreness;

  std::vector<std::uint32_t> degree(n);
  std::uint32_t max_degree = 0;
  for (std::size_t p = 0; p < n; ++p) {
    degree[p] = static_cast<std::uint32_t>(adjacency.neighbours[p].size());
    max_degree = std::max(max_degree, degree[p]);
  }
  // bin[d] is where the positions of current degree d start in `order`.
  // Positions and degrees fit 32 bits (a scope has fewer than 2^32 positions): the arrays the peeling reads at
  // random stay half the size and more of them stays in cache.
  std::vector<std::uint32_t> bin(static_cast<std::size_t>(max_degree) + 2, 0);
  for (const std::uint32_t d : degree) ++bin[d + 1];
  for (std::size_t d = 1; d < bin.size(); ++d) bin[d] += bin[d - 1];
  std::vector<std::uint32_t> order(n);
  std::vector<std::uint32_t> place(n);
  {
    std::vector<std::uint32_t> next_free(bin.begin(), bin.end() - 1);
    for (std::uint32_t p = 0; p < n; ++p) {
      place[p] = next_free[degree[p]]++;
      order[place[p]] = p;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t v = order[i];
    for (const std::uint32_t u : adjacency.neighbours[v]) {
      if (degree[u] <= degree[v]) continue;
      const std::uint32_t d = degree[u];
      const std::uint32_t w = order[bin[d]];
      if (u != w) {
        std::swap(order[place[u]], order[place[w]]);
        std::swap(place[u], place[w]);
      }
      ++bin[d];
      --degree[u];
    }
  }
  coreness.reserve(n);
  for (std::size_t p = 0; p < n; ++p) coreness.emplace_back(adjacency.nodes[p], degree[p]);
  return coreness;
}

}  // namespace tessel::graph::algorithms
