#include "graph/algorithms/path_centrality.hpp"

#include <utility>

#include "graph/algorithms/sample_sources.hpp"
#include "graph/algorithms/scope_walk.hpp"

namespace tessel::graph::algorithms {

namespace {

constexpr std::uint64_t kSourcesBetweenChecks = 10;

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

  std::vector<double> score(n, 0.0);
  BrandesState state(n);
  for (std::size_t i = 0; i < sources->size(); ++i) {
    if (i % kSourcesBetweenChecks == 0 && scope.limits.reached()) return procedure_timeout_error();
    accumulate_from(*neighbours, static_cast<std::uint32_t>((*sources)[i]), state, score);
  }
  const double nd = static_cast<double>(n);
  double factor = 0.5;
  if (options.normalized) factor *= 2.0 / ((nd - 1.0) * (nd - 2.0));
  if (sources->size() < n) factor *= nd / static_cast<double>(sources->size());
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

  std::vector<std::int64_t> distance(n, -1);
  std::vector<std::uint32_t> reached;
  std::vector<std::uint32_t> frontier;
  std::vector<std::uint32_t> next;
  std::vector<ScoredNode> scores;
  scores.reserve(sources->size());
  for (std::size_t i = 0; i < sources->size(); ++i) {
    if (i % kSourcesBetweenChecks == 0 && scope.limits.reached()) return procedure_timeout_error();
    const auto s = static_cast<std::uint32_t>((*sources)[i]);
    distance[s] = 0;
    reached.assign(1, s);
    frontier.assign(1, s);
    std::int64_t total = 0;
    for (std::int64_t level = 1; !frontier.empty(); ++level) {
      next.clear();
      for (const std::uint32_t v : frontier) {
        for (const std::uint32_t u : (*incoming)[v]) {
          if (distance[u] >= 0) continue;
          distance[u] = level;
          total += level;
          reached.push_back(u);
          next.push_back(u);
        }
      }
      std::swap(frontier, next);
    }
    const double r = static_cast<double>(reached.size());
    double score = 0.0;
    if (reached.size() > 1 && total > 0) {
      score = (r - 1.0) / static_cast<double>(total);
      if (options.normalized) score *= (r - 1.0) / (static_cast<double>(n) - 1.0);
    }
    scores.push_back(ScoredNode{score, nodes[s]});
    for (const std::uint32_t p : reached) distance[p] = -1;
  }
  sort_by_descending_score(scores);
  return scores;
}

}  // namespace tessel::graph::algorithms
