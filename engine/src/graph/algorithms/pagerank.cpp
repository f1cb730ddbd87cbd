#include "graph/algorithms/pagerank.hpp"

#include <cmath>
#include <utility>

#include "graph/algorithms/scope_walk.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::algorithms {

AlgorithmResult<std::vector<ScoredNode>> compute_pagerank(const storage::GraphBackend& backend,
                                                          const AlgorithmScope& scope, const PageRankOptions& options) {
  const std::vector<NodeIndex> nodes = collect_scope_nodes(backend, scope.scope_nodes);
  if (nodes.empty()) return std::vector<ScoredNode>{};
  const std::size_t n = nodes.size();
  const PositionMap positions(nodes);
  // The sources of each position's incoming connections, in storage order, in two flat arrays.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  entries.reserve(storage::storage_edge_count(backend));
  std::vector<std::uint64_t> out_degree(n, 0);
  const bool walked = for_each_scoped_edge(backend, positions, intern_type_names(scope.connection_types), scope.limits,
                                           [&](std::uint32_t source, std::uint32_t target) {
                                             entries.emplace_back(target, source);
                                             ++out_degree[source];
                                           });
  if (!walked) return procedure_timeout_error();
  const Adjacency incoming = Adjacency::from_entries(n, entries, false);
  entries = {};

  const double uniform = 1.0 / static_cast<double>(n);
  std::vector<double> weight(n, 0.0);
  std::vector<std::size_t> dangling;
  for (std::size_t p = 0; p < n; ++p) {
    if (out_degree[p] == 0)
      dangling.push_back(p);
    else
      weight[p] = options.damping / static_cast<double>(out_degree[p]);
  }
  const double teleport = (1.0 - options.damping) * uniform;
  std::vector<double> current(n, uniform);
  std::vector<double> next(n, 0.0);
  // What each position passes along each of its connections this iteration: the product every sum over its
  // connections would otherwise make once per connection, the same product, so the sums are unchanged.
  std::vector<double> share(n, 0.0);
  for (std::uint64_t iteration = 0; iteration < options.max_iterations; ++iteration) {
    if (scope.limits.reached()) return procedure_timeout_error();
    double dangling_mass = 0.0;
    for (const std::size_t p : dangling) dangling_mass += current[p];
    const double base = dangling_mass * options.damping * uniform + teleport;
    double change = 0.0;
    for (std::size_t q = 0; q < n; ++q) share[q] = current[q] * weight[q];
    for (std::size_t p = 0; p < n; ++p) {
      double sum = base;
      for (const std::uint32_t q : incoming[p]) sum += share[q];
      next[p] = sum;
      change += std::abs(current[p] - sum);
    }
    std::swap(current, next);
    if (change < options.tolerance) break;
  }

  std::vector<ScoredNode> scores(n);
  for (std::size_t p = 0; p < n; ++p) scores[p] = ScoredNode{current[p], nodes[p]};
  sort_by_descending_score(scores);
  return scores;
}

}  // namespace tessel::graph::algorithms
