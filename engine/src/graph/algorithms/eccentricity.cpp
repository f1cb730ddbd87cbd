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
  const Adjacency& lists = adjacency.neighbours;
  const std::size_t n = adjacency.nodes.size();
  if (n > kEccentricityNodeCap) return std::unexpected(node_cap_text(n));

  // Sixty-four searches run at once, one bit each: `seen[v]` holds the searches that reached v, `frontier[v]`
  // those that reached it in the latest layer. A layer pushes each frontier node's bits to its neighbours;
  // the bits a node did not hold yet are its new frontier, and the layer number is the eccentricity so far of
  // every search that gained a node in it. A node is handled once per layer for all 64 searches, however many
  // of them reach it there.
  std::vector<std::uint64_t> seen(n, 0);
  std::vector<std::uint64_t> frontier(n, 0);
  std::vector<std::uint64_t> incoming(n, 0);
  std::vector<std::uint32_t> active;
  std::vector<std::uint32_t> touched;
  std::vector<std::uint32_t> reached;
  std::vector<std::uint64_t> eccentricity(n, 0);
  std::uint64_t steps = 0;
  for (std::size_t first = 0; first < n; first += 64) {
    if (scope.limits.reached()) return procedure_timeout_error();
    const std::size_t batch = std::min<std::size_t>(64, n - first);
    active.clear();
    reached.clear();
    for (std::size_t i = 0; i < batch; ++i) {
      const auto s = static_cast<std::uint32_t>(first + i);
      seen[s] = frontier[s] = std::uint64_t{1} << i;
      active.push_back(s);
      reached.push_back(s);
    }
    for (std::uint64_t layer = 1; !active.empty(); ++layer) {
      touched.clear();
      for (const std::uint32_t v : active) {
        if (++steps % kStepsBetweenChecks == 0 && scope.limits.reached()) return procedure_timeout_error();
        for (const std::uint32_t u : lists[v]) {
          if (incoming[u] == 0) touched.push_back(u);
          incoming[u] |= frontier[v];
        }
      }
      for (const std::uint32_t v : active) frontier[v] = 0;
      active.clear();
      std::uint64_t grew = 0;
      for (const std::uint32_t u : touched) {
        const std::uint64_t fresh = incoming[u] & ~seen[u];
        incoming[u] = 0;
        if (fresh == 0) continue;
        if (seen[u] == 0) reached.push_back(u);
        seen[u] |= fresh;
        frontier[u] = fresh;
        grew |= fresh;
        active.push_back(u);
      }
      for (std::uint64_t bits = grew; bits != 0; bits &= bits - 1)
        eccentricity[first + static_cast<std::size_t>(__builtin_ctzll(bits))] = layer;
    }
    for (const std::uint32_t v : reached) seen[v] = 0;
  }
  std::vector<std::pair<NodeIndex, std::uint64_t>> eccentricities;
  eccentricities.reserve(n);
  for (std::size_t p = 0; p < n; ++p) eccentricities.emplace_back(adjacency.nodes[p], eccentricity[p]);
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
