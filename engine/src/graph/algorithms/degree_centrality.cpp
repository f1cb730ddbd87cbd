/*
 * Counts both ends of each connection the scoped walk reports, scales the counts, and returns the
 * nodes sorted by score. Counts are kept by position in the collected node list and are tied back
 * to their nodes only when the scores are built.
 */
#include "graph/algorithms/degree_centrality.hpp"

#include "graph/algorithms/scope_walk.hpp"

namespace tessel::graph::algorithms {

AlgorithmResult<std::vector<ScoredNode>> compute_degree_centrality(const storage::GraphBackend& backend,
                                                                   const AlgorithmScope& scope, bool normalized) {
  const std::vector<NodeIndex> nodes = collect_scope_nodes(backend, scope.scope_nodes);
  if (nodes.empty()) return std::vector<ScoredNode>{};
  const std::size_t n = nodes.size();
  // With 5 nodes the factor is 0.25, so a degree of 2 scores 0.5; a single node keeps 1.0, since n
  // - 1 would be zero.
  const double factor = normalized && n > 1 ? 1.0 / static_cast<double>(n - 1) : 1.0;
  const PositionMap positions(nodes);
  std::vector<std::uint64_t> degree(n, 0);
  const bool walked = for_each_scoped_edge(backend, positions, intern_type_names(scope.connection_types), scope.limits,
                                           [&](std::uint32_t source, std::uint32_t target) {
                                             ++degree[source];
                                             ++degree[target];
                                           });
  // Counts from an unfinished walk are dropped, not returned.
  if (!walked) return procedure_timeout_error();
  std::vector<ScoredNode> scores(n);
  for (std::size_t p = 0; p < n; ++p) scores[p] = ScoredNode{static_cast<double>(degree[p]) * factor, nodes[p]};
  sort_by_descending_score(scores);
  return scores;
}

}  // namespace tessel::graph::algorithms
