#include "graph/algorithms/louvain.hpp"

#include <numeric>

namespace tessel::graph::algorithms {

namespace {

constexpr int kMaxLocalMovingPasses = 100;
constexpr std::uint32_t kNoMember = 0xFFFFFFFFu;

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

  // The lists packed into three flat arrays, read once per pass: list i is [offset[i], offset[i + 1]).
  std::vector<std::size_t> offset(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) offset[i + 1] = offset[i] + graph.adjacency[i].size();
  const std::size_t entries = offset[n];
  std::vector<std::uint32_t> peer(entries);
  std::vector<double> weight(entries);
  std::vector<double> strength(n, 0.0);
  std::vector<double> total(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t e = offset[i];
    for (const WeightedNeighbour& entry : graph.adjacency[i]) {
      peer[e] = entry.node;
      weight[e++] = entry.weight;
      strength[i] += entry.weight;
    }
    total[community[i]] += strength[i];
  }
  // Moving i into c changes the modularity by weight_to[c] / m - γ · total[c] · k_i / (2m²); the terms that do
  // not depend on c cancel between candidates, and leaving `old` is counted the same way.
  const double a = 1.0 / m;
  const double b = resolution / (2.0 * m * m);

  // A node's choice reads only its neighbours' communities and the totals of its own and their communities.
  // After a pass, a node none of whose inputs changed since it was last weighed would stay where it is, so
  // only the nodes a move can affect are weighed again: the neighbours of the moved node, and every member
  // of the two communities whose totals changed with its neighbours. Visiting those in node order, and those
  // past the current node within the same pass, makes the passes answer exactly what full passes answer.
  // When marking would cost more than a full pass, the next pass weighs every node instead.
  std::vector<std::uint32_t> member_next(n);
  std::vector<std::uint32_t> member_prev(n);
  std::vector<std::uint32_t> first_member(n, kNoMember);
  const auto unlink = [&](std::uint32_t i, std::uint32_t c) {
    if (member_prev[i] != kNoMember)
      member_next[member_prev[i]] = member_next[i];
    else
      first_member[c] = member_next[i];
    if (member_next[i] != kNoMember) member_prev[member_next[i]] = member_prev[i];
  };
  const auto link = [&](std::uint32_t i, std::uint32_t c) {
    member_prev[i] = kNoMember;
    member_next[i] = first_member[c];
    if (first_member[c] != kNoMember) member_prev[first_member[c]] = i;
    first_member[c] = i;
  };
  for (std::uint32_t i = static_cast<std::uint32_t>(n); i-- > 0;) link(i, community[i]);
  std::vector<std::uint8_t> weigh_now(n, 1);
  std::vector<std::uint8_t> weigh_next(n, 0);
  bool all_next = false;
  std::size_t marking = 0;
  std::uint32_t at = 0;
  const auto mark = [&](std::uint32_t j) {
    if (j > at)
      weigh_now[j] = 1;
    else
      weigh_next[j] = 1;
  };
  const auto mark_around = [&](std::uint32_t j) {
    mark(j);
    for (std::size_t e = offset[j]; e < offset[j + 1]; ++e) mark(peer[e]);
    marking += 1 + offset[j + 1] - offset[j];
  };

  // weight_to stays zero between visits: only the touched communities are reset after each node.
  std::vector<double> weight_to(n, 0.0);
  std::vector<std::uint32_t> touched;
  touched.reserve(64);
  for (int pass = 0; pass < kMaxLocalMovingPasses; ++pass) {
    if (limits.reached()) return procedure_timeout_error();
    bool moved = false;
    marking = 0;
    for (at = 0; at < n; ++at) {
      const std::uint32_t i = at;
      if (weigh_now[i] == 0) continue;
      weigh_now[i] = 0;
      const std::uint32_t old = community[i];
      touched.clear();
      for (std::size_t e = offset[i]; e < offset[i + 1]; ++e) {
        if (peer[e] == i) continue;
        const std::uint32_t c = community[peer[e]];
        if (weight_to[c] == 0.0) touched.push_back(c);
        weight_to[c] += weight[e];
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
      if (best == old) continue;
      total[old] -= strength[i];
      total[best] += strength[i];
      community[i] = best;
      unlink(i, old);
      link(i, best);
      moved = true;
      if (all_next) continue;
      mark_around(i);
      for (const std::uint32_t c : {old, best})
        for (std::uint32_t j = first_member[c]; j != kNoMember && !all_next; j = member_next[j]) {
          mark_around(j);
          if (marking > n + entries) all_next = true;
        }
      if (all_next) std::fill(weigh_now.begin() + at + 1, weigh_now.end(), 1);
    }
    if (!moved) break;
    if (all_next) {
      std::fill(weigh_now.begin(), weigh_now.end(), 1);
    } else {
      std::swap(weigh_now, weigh_next);
    }
    std::fill(weigh_next.begin(), weigh_next.end(), 0);
    all_next = false;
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
