#include "graph/algorithms/path_centrality.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "graph/algorithms/parallel_pass.hpp"
#include "graph/algorithms/sample_sources.hpp"
#include "graph/algorithms/scope_walk.hpp"

namespace tessel::graph::algorithms {

namespace {

constexpr std::uint64_t kSourcesBetweenChecks = 10;
// Parallel closeness tests the limits less often: each worker, before every source whose index is a multiple.
constexpr std::uint64_t kParallelSourcesBetweenChecks = 100;
// Chunks of parallel closeness per worker, so that workers that drew cheap sources take more.
constexpr std::size_t kClosenessChunksPerWorker = 8;

// The per-source state of Brandes' search. Only the entries a search wrote are reset after it, so a source
// costs time in proportion to the part of the graph it reaches.
struct BrandesState {
  explicit BrandesState(std::size_t n) : distance(n, -1), sigma(n, 0.0), delta(n, 0.0), predecessors(n) {}
  std::vector<std::int64_t> distance;
  std::vector<double> sigma;
  std::vector<double> delta;
  std::vector<std::vector<std::uint32_t>> predecessors;
  std::vector<std::uint32_t> queue;
  std::vector<std::uint32_t> stack;
};

void accumulate_from(const Adjacency& neighbours, std::uint32_t source, BrandesState& state,
                     std::vector<double>& score) {
  state.sigma[source] = 1.0;
  state.distance[source] = 0;
  state.queue.assign(1, source);
  for (std::size_t head = 0; head < state.queue.size(); ++head) {
    const std::uint32_t v = state.queue[head];
    state.stack.push_back(v);
    for (const std::uint32_t w : neighbours[v]) {
      if (state.distance[w] < 0) {
        state.distance[w] = state.distance[v] + 1;
        state.queue.push_back(w);
      }
      if (state.distance[w] == state.distance[v] + 1) {
        state.sigma[w] += state.sigma[v];
        state.predecessors[w].push_back(v);
      }
    }
  }
  while (!state.stack.empty()) {
    const std::uint32_t w = state.stack.back();
    state.stack.pop_back();
    for (const std::uint32_t v : state.predecessors[w])
      state.delta[v] += state.sigma[v] / state.sigma[w] * (1.0 + state.delta[w]);
    if (w != source) score[w] += state.delta[w];
    state.predecessors[w].clear();
    state.sigma[w] = 0.0;
    state.distance[w] = -1;
    state.delta[w] = 0.0;
  }
}

// Accumulates the dependencies of the sources at [begin, end) of the source list into `score`, testing the
// limits before the 1st, 11th, 21st ... of them and giving up as soon as another worker found them reached.
// False when it stopped early.
bool accumulate_sources(const Adjacency& neighbours, const std::vector<std::uint64_t>& sources, std::size_t begin,
                        std::size_t end, PassAbort& abort, BrandesState& state, std::vector<double>& score) {
  for (std::size_t i = begin; i < end; ++i) {
    if ((i - begin) % kSourcesBetweenChecks == 0 ? abort.stop_here() : abort.raised()) return false;
    accumulate_from(neighbours, static_cast<std::uint32_t>(sources[i]), state, score);
  }
  return true;
}

// The breadth-first state of the closeness searches; after each search only the distances it wrote are reset.
struct ReachState {
  explicit ReachState(std::size_t n) : distance(n, -1) {}
  std::vector<std::int64_t> distance;
  std::vector<std::uint32_t> reached;
  std::vector<std::uint32_t> frontier;
  std::vector<std::uint32_t> next;
};

double closeness_of(const Adjacency& incoming, std::uint32_t source, std::size_t n, bool normalized,
                    ReachState& state) {
  state.distance[source] = 0;
  state.reached.assign(1, source);
  state.frontier.assign(1, source);
  std::int64_t total = 0;
  for (std::int64_t level = 1; !state.frontier.empty(); ++level) {
    state.next.clear();
    for (const std::uint32_t v : state.frontier) {
      for (const std::uint32_t u : incoming[v]) {
        if (state.distance[u] >= 0) continue;
        state.distance[u] = level;
        total += level;
        state.reached.push_back(u);
        state.next.push_back(u);
      }
    }
    std::swap(state.frontier, state.next);
  }
  const double r = static_cast<double>(state.reached.size());
  double score = 0.0;
  if (state.reached.size() > 1 && total > 0) {
    score = (r - 1.0) / static_cast<double>(total);
    if (normalized) score *= (r - 1.0) / (static_cast<double>(n) - 1.0);
  }
  for (const std::uint32_t p : state.reached) state.distance[p] = -1;
  return score;
}

// Scores the sources at [begin, end) of the source list into the same entries of `scores`, testing the limits
// before every source whose index is a multiple of `check_every` and giving up as soon as another worker found
// them reached. False when it stopped early.
bool closeness_sources(const Adjacency& incoming, const std::vector<NodeIndex>& nodes,
                       const std::vector<std::uint64_t>& sources, std::size_t begin, std::size_t end,
                       bool normalized, std::uint64_t check_every, PassAbort& abort, std::vector<ScoredNode>& scores) {
  ReachState state(nodes.size());
  for (std::size_t i = begin; i < end; ++i) {
    if (i % check_every == 0 ? abort.stop_here() : abort.raised()) return false;
    const auto s = static_cast<std::uint32_t>(sources[i]);
    scores[i] = ScoredNode{closeness_of(incoming, s, nodes.size(), normalized, state), nodes[s]};
  }
  return true;
}

std::vector<ScoredNode> scored(const std::vector<NodeIndex>& nodes, const std::vector<double>& score) {
  std::vector<ScoredNode> scores(nodes.size());
  for (std::size_t p = 0; p < nodes.size(); ++p) scores[p] = ScoredNode{score[p], nodes[p]};
  return scores;
}

}  // namespace

AlgorithmResult<std::vector<ScoredNode>> compute_betweenness(const storage::GraphBackend& backend,
                                                             const AlgorithmScope& scope,
                                                             const PathCentralityOptions& options) {
  const std::vector<NodeIndex> nodes = collect_scope_nodes(backend, scope.scope_nodes);
  const std::size_t n = nodes.size();
  auto sources = select_sample_sources(n, options.sample_size);
  if (!sources) return std::unexpected(std::move(sources.error()));
  if (n < 3) return scored(nodes, std::vector<double>(n, 0.0));

  const auto neighbours = build_neighbour_lists(backend, scope, nodes, NeighbourLists::Undirected);
  if (!neighbours) return std::unexpected(neighbours.error());

  const std::size_t k = sources->size();
  std::vector<double> score(n, 0.0);
  PassAbort abort(scope.limits);
  if (!runs_in_parallel(scope, n)) {
    BrandesState state(n);
    if (!accumulate_sources(*neighbours, *sources, 0, k, abort, state, score)) return procedure_timeout_error();
  } else {
    // One run of consecutive sources per worker, each into its own scores; the runs' scores are added in run
    // order, so the answer does not depend on which worker finished first.
    const std::size_t run = std::max<std::size_t>(1, k / pass_width(scope));
    std::vector<std::vector<double>> run_scores((k + run - 1) / run);
    run_pass(scope, run_scores.size(), [&](std::size_t r) {
      run_scores[r].assign(n, 0.0);
      BrandesState state(n);
      return accumulate_sources(*neighbours, *sources, r * run, std::min(k, (r + 1) * run), abort, state,
                                run_scores[r]);
    });
    if (abort.raised()) return procedure_timeout_error();
    for (std::vector<double>& part : run_scores) {
      for (std::size_t p = 0; p < n; ++p) score[p] += part[p];
      part = {};
    }
  }
  const double nd = static_cast<double>(n);
  double factor = 0.5;
  if (options.normalized) factor *= 2.0 / ((nd - 1.0) * (nd - 2.0));
  if (k < n) factor *= nd / static_cast<double>(k);
  for (double& s : score) s *= factor;
  std::vector<ScoredNode> scores = scored(nodes, score);
  sort_by_descending_score(scores);
  return scores;
}

AlgorithmResult<std::vector<ScoredNode>> compute_closeness(const storage::GraphBackend& backend,
                                                           const AlgorithmScope& scope,
                                                           const PathCentralityOptions& options) {
  const std::vector<NodeIndex> nodes = collect_scope_nodes(backend, scope.scope_nodes);
  const std::size_t n = nodes.size();
  auto sources = select_sample_sources(n, options.sample_size);
  if (!sources) return std::unexpected(std::move(sources.error()));
  if (n == 0) return std::vector<ScoredNode>{};

  const auto incoming = build_neighbour_lists(backend, scope, nodes, NeighbourLists::Incoming);
  if (!incoming) return std::unexpected(incoming.error());

  const std::size_t k = sources->size();
  std::vector<ScoredNode> scores(k);
  PassAbort abort(scope.limits);
  if (!runs_in_parallel(scope, k)) {
    if (!closeness_sources(*incoming, nodes, *sources, 0, k, options.normalized, kSourcesBetweenChecks, abort,
                           scores))
      return procedure_timeout_error();
  } else {
    // Every source is scored on its own into its own entry, so the list is the sequential one.
    const std::size_t chunk =
        std::max<std::size_t>(1, k / (pass_width(scope) * kClosenessChunksPerWorker));
    run_pass(scope, (k + chunk - 1) / chunk, [&](std::size_t c) {
      return closeness_sources(*incoming, nodes, *sources, c * chunk, std::min(k, (c + 1) * chunk),
                               options.normalized, kParallelSourcesBetweenChecks, abort, scores);
    });
    if (abort.raised()) return procedure_timeout_error();
  }
  sort_by_descending_score(scores);
  return scores;
}

}  // namespace tessel::graph::algorithms
