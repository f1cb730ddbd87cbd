#include "graph/algorithms/pagerank.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "graph/algorithms/parallel_pass.hpp"
#include "graph/algorithms/scope_walk.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::algorithms {

namespace {

// Positions per block of the per-iteration sums; fixed, so that the summation order is too.
constexpr std::size_t kPositionsPerBlock = 2048;

}  // namespace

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
  std::vector<std::uint8_t> dangling(n, 0);
  for (std::size_t p = 0; p < n; ++p) {
    if (out_degree[p] == 0)
      dangling[p] = 1;
    else
      weight[p] = options.damping / static_cast<double>(out_degree[p]);
  }
  const double teleport = (1.0 - options.damping) * uniform;
  std::vector<double> current(n, uniform);
  std::vector<double> next(n, 0.0);
  // What each position passes along each of its connections this iteration: the product every sum over its
  // connections would otherwise make once per connection, the same product, so the sums are unchanged.
  std::vector<double> share(n, 0.0);

  // The positions are cut into fixed blocks and each sum is taken per block and then over the blocks in block
  // order, on the calling thread and on the workers alike: the scores do not depend on the mode, the pool's
  // width or its scheduling.
  const std::size_t blocks = (n + kPositionsPerBlock - 1) / kPositionsPerBlock;
  std::vector<double> partial(blocks, 0.0);
  const bool parallel = runs_in_parallel(scope, n);
  const auto over_blocks = [&](const auto& block_sum) {
    const auto piece = [&](std::size_t b) {
      partial[b] = block_sum(b * kPositionsPerBlock, std::min(n, (b + 1) * kPositionsPerBlock));
      return true;
    };
    if (parallel)
      run_pass(scope, blocks, piece);
    else
      for (std::size_t b = 0; b < blocks; ++b) piece(b);
    double total = 0.0;
    for (const double part : partial) total += part;
    return total;
  };

  for (std::uint64_t iteration = 0; iteration < options.max_iterations; ++iteration) {
    if (scope.limits.reached()) return procedure_timeout_error();
    const double dangling_mass = over_blocks([&](std::size_t begin, std::size_t end) {
      double mass = 0.0;
      for (std::size_t q = begin; q < end; ++q) {
        share[q] = current[q] * weight[q];
        if (dangling[q] != 0) mass += current[q];
      }
      return mass;
    });
    const double base = dangling_mass * options.damping * uniform + teleport;
    const double change = over_blocks([&](std::size_t begin, std::size_t end) {
      double moved = 0.0;
      for (std::size_t p = begin; p < end; ++p) {
        double sum = base;
        for (const std::uint32_t q : incoming[p]) sum += share[q];
        next[p] = sum;
        moved += std::abs(current[p] - sum);
      }
      return moved;
    });
    std::swap(current, next);
    if (change < options.tolerance) break;
  }

  std::vector<ScoredNode> scores(n);
  for (std::size_t p = 0; p < n; ++p) scores[p] = ScoredNode{current[p], nodes[p]};
  sort_by_descending_score(scores);
  return scores;
}

}  // namespace tessel::graph::algorithms
