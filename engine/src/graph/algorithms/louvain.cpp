#include "graph/algorithms/louvain.hpp"

#include <numeric>

namespace tessel::graph::algorithms {

namespace {

constexpr int kMaxLocalMovingPasses = 100;

}  // namespace

AlgorithmResult<Partition> local_moving(double resolution, const CommunityGraph& graph,
                                        const std::optional<Partition>& initial, const RunLimits& limits) {
  const std::size_t n = graph.size();
  Partition community(n);
  if (initial)
    community = *initial;
  else
    std::iota(community.begin(), community.end(), std::uint32_t{0});
  const double m = graph.total_weight;
  if (n == 0 || m == 0.0) return community;

  std::vector<double> strength(n, 0.0);
  std::vector<double> total(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (const WeightedNeighbour& entry : graph.adjacency[i]) strength[i] += entry.weight;
    total[community[i]] += strength[i];
  }
  // Moving i into c changes the modularity by weight_to[c] / m - γ · total[c] · k_i / (2m²); the terms that do
  // not depend on c cancel between candidates, and leaving `old` is counted the same way.
  const double a = 1.0 / m;
  const double b = resolution / (2.0 * m * m);

  // weight_to stays zero between visits: only the touched communities are reset after each node.
  std::vector<double> weight_to(n, 0.0);
  std::vector<std::uint32_t> touched;
  touched.reserve(64);
  for (int pass = 0; pass < kMaxLocalMovingPasses; ++pass) {
    if (limits.reached()) return procedure_timeout_error();
    bool moved = false;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t old = community[i];
      touched.clear();
      for (const WeightedNeighbour& entry : graph.adjacency[i]) {
        if (entry.node == i) continue;
        const std::uint32_t c = community[entry.node];
        if (weight_to[c] == 0.0) touched.push_back(c);
        weight_to[c] += entry.weight;
      }
      const double f = b * strength[i];
      const double base = weight_to[old] * a - (total[old] - strength[i]) * f;
      std::uint32_t best = old;
      double best_gain = 0.0;
      for (const std::uint32_t c : touched) {
        if (c == old) continue;
        const double gain = (weight_to[c] * a - total[c] * f) - base;
        if (gain > best_gain) {
          best = c;
          best_gain = gain;
        }
      }
      for (const std::uint32_t c : touched) weight_to[c] = 0.0;
      if (best != old) {
        total[old] -= strength[i];
        total[best] += strength[i];
        community[i] = best;
        moved = true;
      }
    }
    if (!moved) break;
  }
  return community;
}

AlgorithmResult<CommunityResult> louvain_communities(const storage::GraphBackend& backend, const AlgorithmScope& scope,
                                                     const CommunityOptions& options) {
  auto working = build_community_graph(backend, scope, options.weight_property);
  if (!working) return std::unexpected(std::move(working.error()));
  const CommunityGraph& level0 = working->graph;
  if (working->nodes.empty()) return CommunityResult{};

  auto first = local_moving(options.resolution, level0, std::nullopt, scope.limits);
  if (!first) return std::unexpected(std::move(first.error()));
  Renumbered renumbered = renumber_communities(*first);
  Partition node_community = renumbered.ids;
  std::vector<Partition> levels{node_community};

  if (renumbered.count < level0.size()) {
    CommunityGraph graph = aggregate_communities(level0, renumbered.ids, renumbered.count);
    for (;;) {
      auto moved = local_moving(options.resolution, graph, std::nullopt, scope.limits);
      if (!moved) return std::unexpected(std::move(moved.error()));
      renumbered = renumber_communities(*moved);
      if (renumbered.count == graph.size()) break;
      for (std::uint32_t& c : node_community) c = renumbered.ids[c];
      levels.push_back(node_community);
      graph = aggregate_communities(graph, renumbered.ids, renumbered.count);
    }
  }
  return assemble_community_result(working->nodes, level0, levels);
}

}  // namespace tessel::graph::algorithms
