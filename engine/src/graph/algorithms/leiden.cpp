/*
 * Each level moves nodes between communities, records the result for the original nodes, splits
 * the communities into connected pieces and builds the next, smaller graph from those pieces.
 * `node_to_level` carries each original node to its node in the current graph, so every recorded
 * level has one entry per original node.
 */
#include "graph/algorithms/leiden.hpp"

#include <numeric>
#include <variant>

namespace tessel::graph::algorithms {

namespace {

// Marks a node not yet reached by the search.
constexpr std::uint32_t kNoPiece = 0xFFFFFFFFu;

struct Converged {};

// The pieces of a level and, for each piece, the community it belongs to.
struct Refined {
  Renumbered pieces;
  // Indexed by piece id; it seeds the next level, whose nodes are these pieces.
  Partition community_of_piece;
};

using LevelStep = std::variant<Converged, Refined>;

// One level: local moving from `initial`, the projection of its communities onto level 0 recorded unless it
// repeats the last level, then the refinement.
AlgorithmResult<LevelStep> leiden_level(double resolution, const CommunityGraph& graph,
                                        const Partition& node_to_level, const std::optional<Partition>& initial,
                                        std::vector<Partition>& levels, const RunLimits& limits) {
  auto moved = local_moving(resolution, graph, initial, limits);
  if (!moved) return std::unexpected(std::move(moved.error()));
  const Renumbered communities = renumber_communities(*moved);

  Partition projected(node_to_level.size());
  // If original node 3 now sits in level node 1, and that node is in community 0, then
  // projected[3] is 0.
  for (std::size_t i = 0; i < node_to_level.size(); ++i) projected[i] = communities.ids[node_to_level[i]];
  Partition level_ids = renumber_communities(projected).ids;
  // Ids are compared one by one, so both sides must have gone through the same renumbering.
  if (!levels.empty() && levels.back() == level_ids) return Converged{};
  levels.push_back(std::move(level_ids));

  Refined refined{refine_into_pieces(graph, communities.ids), {}};
  // Aggregating now would give a graph of the same size; the level recorded above is kept.
  if (refined.pieces.count == graph.size()) return Converged{};
  refined.community_of_piece.assign(refined.pieces.count, 0);
  // All nodes of a piece share one community, so repeated writes to an entry agree.
  for (std::size_t u = 0; u < graph.size(); ++u)
    refined.community_of_piece[refined.pieces.ids[u]] = communities.ids[u];
  return refined;
}

}  // namespace

Renumbered refine_into_pieces(const CommunityGraph& graph, const Partition& partition) {
  Renumbered out;
  out.ids.assign(graph.size(), kNoPiece);
  std::vector<std::uint32_t> stack;
  for (std::uint32_t u = 0; u < graph.size(); ++u) {
    if (out.ids[u] != kNoPiece) continue;
    out.ids[u] = out.count;
    stack.push_back(u);
    while (!stack.empty()) {
      const std::uint32_t v = stack.back();
      stack.pop_back();
      for (const WeightedNeighbour& entry : graph.adjacency[v]) {
        const std::uint32_t w = entry.node;
        if (w == v || partition[w] != partition[u] || out.ids[w] != kNoPiece) continue;
        // Numbered when pushed, not when popped, so no node enters the stack twice.
        out.ids[w] = out.count;
        stack.push_back(w);
      }
    }
    ++out.count;
  }
  return out;
}

AlgorithmResult<CommunityResult> leiden_communities(const storage::GraphBackend& backend, const AlgorithmScope& scope,
                                                    const CommunityOptions& options) {
  auto working = build_community_graph(backend, scope, options.weight_property);
  if (!working) return std::unexpected(std::move(working.error()));
  const CommunityGraph& level0 = working->graph;
  if (working->nodes.empty()) return CommunityResult{};

  std::vector<Partition> levels;
  Partition node_to_level(level0.size());
  std::iota(node_to_level.begin(), node_to_level.end(), std::uint32_t{0});
  auto step = leiden_level(options.resolution, level0, node_to_level, std::nullopt, levels, scope.limits);
  CommunityGraph aggregated;
  const CommunityGraph* graph = &level0;
  while (step && std::holds_alternative<Refined>(*step)) {
    Refined refined = std::get<Refined>(std::move(*step));
    // The new graph is built in full from the old one before the assignment replaces it.
    aggregated = aggregate_communities(*graph, refined.pieces.ids, refined.pieces.count);
    graph = &aggregated;
    // Pieces {0, 0, 1} turn a mapping {0, 1, 2, 2} into {0, 0, 1, 1}.
    for (std::uint32_t& x : node_to_level) x = refined.pieces.ids[x];
    // Every community has at least one piece, so the starting ids stay below the new node count,
    // as local moving requires.
    step = leiden_level(options.resolution, *graph, node_to_level, std::move(refined.community_of_piece), levels,
                        scope.limits);
  }
  if (!step) return std::unexpected(std::move(step.error()));
  return assemble_community_result(working->nodes, level0, levels);
}

}  // namespace tessel::graph::algorithms
