#include "graph/algorithms/clustering_coefficient.hpp"

#include <algorithm>
#include <utility>
#include <span>

namespace tessel::graph::algorithms {

namespace {

constexpr std::size_t kNodesBetweenChecks = 65'536;

// The nodes w > u in both sorted lists: a binary search for the first entry past u in each, then a merge of
// the two tails.
std::uint64_t closed_pairs(std::span<const std::uint32_t> of_v, std::span<const std::uint32_t> of_u, std::uint32_t u) {
  auto a = std::upper_bound(of_v.begin(), of_v.end(), u);
  auto b = std::upper_bound(of_u.begin(), of_u.end(), u);
  std::uint64_t count = 0;
  while (a != of_v.end() && b != of_u.end()) {
    if (*a < *b) {
      ++a;
    } else if (*b < *a) {
      ++b;
    } else {
      ++count;
      ++a;
      ++b;
    }
  }
  return count;
}

// Every relationship between two neighbours of p, counted once.
std::uint64_t neighbour_links(const ScopedAdjacency& adjacency, std::size_t p) {
  const std::vector<std::uint32_t>& of_p = adjacency.neighbours[p];
  std::uint64_t links = 0;
  for (const std::uint32_t u : of_p) links += closed_pairs(of_p, adjacency.neighbours[u], u);
  return links;
}

}  // namespace

AlgorithmResult<std::vector<std::pair<NodeIndex, double>>> local_clustering_coefficients(
    const dir_graph::DirGraph& graph, const StructuralScope& scope) {
  auto built = build_scoped_adjacency(graph, scoped_node_list(graph, scope), scope);
  if (!built) return std::unexpected(std::move(built.error()));
  const ScopedAdjacency& adjacency = *built;
  std::vector<std::pair<NodeIndex, double>> coefficients;
  coefficients.reserve(adjacency.nodes.size());
  for (std::size_t p = 0; p < adjacency.nodes.size(); ++p) {
    if (p % kNodesBetweenChecks == 0 && scope.limits.reached()) return procedure_timeout_error();
    const auto d = static_cast<double>(adjacency.neighbours[p].size());
    double coefficient = 0.0;
    if (adjacency.neighbours[p].size() >= 2)
      coefficient = 2.0 * static_cast<double>(neighbour_links(adjacency, p)) / (d * (d - 1.0));
    coefficients.emplace_back(adjacency.nodes[p], coefficient);
  }
  return coefficients;
}

AlgorithmResult<TriangleCount> count_triangles(const dir_graph::DirGraph& graph, const StructuralScope& scope) {
  auto built = build_scoped_adjacency(graph, scoped_node_list(graph, scope), scope);
  if (!built) return std::unexpected(std::move(built.error()));
  const ScopedAdjacency& adjacency = *built;
  std::uint64_t wedges = 0;
  std::uint64_t closed = 0;
  for (std::size_t p = 0; p < adjacency.nodes.size(); ++p) {
    if (p % kNodesBetweenChecks == 0 && scope.limits.reached()) return procedure_timeout_error();
    const std::uint64_t d = adjacency.neighbours[p].size();
    if (d < 2) continue;
    wedges += d * (d - 1) / 2;
    closed += neighbour_links(adjacency, p);
  }
  TriangleCount count;
  count.triangles = closed / 3;
  count.transitivity = wedges == 0 ? 0.0 : static_cast<double>(closed) / static_cast<double>(wedges);
  return count;
}

}  // namespace tessel::graph::algorithms
