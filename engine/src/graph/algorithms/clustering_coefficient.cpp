#include "graph/algorithms/clustering_coefficient.hpp"

#include <algorithm>
#include <utility>
#include <span>

namespace tessel::graph::algorithms {

namespace {

constexpr std::size_t kNodesBetweenChecks = 65'536;

// The triangles through each position. Every relationship is turned towards the end of higher rank (degree,
// then position), so each triangle is found once, from its lowest-ranked corner v: a member w of v's turned
// list that is also in the turned list of another member u closes v, u, w. A high-degree node keeps few
// members in its turned list, which bounds the work by the number of relationships times the square root of
// their number. Marking v's members with v's stamp replaces the merge of two lists by one lookup per entry.
AlgorithmResult<std::vector<std::uint64_t>> triangles_per_position(const ScopedAdjacency& adjacency,
                                                                   const RunLimits& limits) {
  const Adjacency& lists = adjacency.neighbours;
  const std::size_t n = lists.size();
  const auto ranks_above = [&](std::uint32_t u, std::uint32_t v) {
    const std::size_t du = lists[u].size();
    const std::size_t dv = lists[v].size();
    return du != dv ? du > dv : u > v;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  for (std::uint32_t v = 0; v < n; ++v)
    for (const std::uint32_t u : lists[v])
      if (ranks_above(u, v)) entries.emplace_back(v, u);
  const Adjacency turned = Adjacency::from_entries(n, entries, false);
  entries = {};

  std::vector<std::uint64_t> triangles(n, 0);
  constexpr std::uint32_t kUnmarked = 0xFFFFFFFFu;
  std::vector<std::uint32_t> mark(n, kUnmarked);
  for (std::uint32_t v = 0; v < n; ++v) {
    if (v % kNodesBetweenChecks == 0 && limits.reached()) return procedure_timeout_error();
    const std::span<const std::uint32_t> above = turned[v];
    if (above.size() < 2) continue;
    for (const std::uint32_t u : above) mark[u] = v;
    for (const std::uint32_t u : above) {
      for (const std::uint32_t w : turned[u]) {
        if (mark[w] != v) continue;
        ++triangles[v];
        ++triangles[u];
        ++triangles[w];
      }
    }
  }
  return triangles;
}

}  // namespace

AlgorithmResult<std::vector<std::pair<NodeIndex, double>>> local_clustering_coefficients(
    const dir_graph::DirGraph& graph, const StructuralScope& scope) {
  auto built = build_scoped_adjacency(graph, scoped_node_list(graph, scope), scope);
  if (!built) return std::unexpected(std::move(built.error()));
  const ScopedAdjacency& adjacency = *built;
  auto triangles = triangles_per_position(adjacency, scope.limits);
  if (!triangles) return std::unexpected(std::move(triangles.error()));
  std::vector<std::pair<NodeIndex, double>> coefficients;
  coefficients.reserve(adjacency.nodes.size());
  for (std::size_t p = 0; p < adjacency.nodes.size(); ++p) {
    const auto d = static_cast<double>(adjacency.neighbours[p].size());
    double coefficient = 0.0;
    if (adjacency.neighbours[p].size() >= 2)
      coefficient = 2.0 * static_cast<double>((*triangles)[p]) / (d * (d - 1.0));
    coefficients.emplace_back(adjacency.nodes[p], coefficient);
  }
  return coefficients;
}

AlgorithmResult<TriangleCount> count_triangles(const dir_graph::DirGraph& graph, const StructuralScope& scope) {
  auto built = build_scoped_adjacency(graph, scoped_node_list(graph, scope), scope);
  if (!built) return std::unexpected(std::move(built.error()));
  const ScopedAdjacency& adjacency = *built;
  auto triangles = triangles_per_position(adjacency, scope.limits);
  if (!triangles) return std::unexpected(std::move(triangles.error()));
  std::uint64_t wedges = 0;
  // Each triangle is counted at its three corners: the closed wedges.
  std::uint64_t closed = 0;
  for (std::size_t p = 0; p < adjacency.nodes.size(); ++p) {
    const std::uint64_t d = adjacency.neighbours[p].size();
    if (d >= 2) wedges += d * (d - 1) / 2;
    closed += (*triangles)[p];
  }
  TriangleCount count;
  count.triangles = closed / 3;
  count.transitivity = wedges == 0 ? 0.0 : static_cast<double>(closed) / static_cast<double>(wedges);
  return count;
}

}  // namespace tessel::graph::algorithms
