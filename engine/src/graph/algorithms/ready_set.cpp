/*
 * Finds the nodes not yet in `done` whose admitted outgoing connections all lead into `done`, and
 * pairs each with the number of those connections. The type filter supplies the candidates, and
 * one walk over a candidate's edges settles it.
 */
#include "graph/algorithms/ready_set.hpp"

#include "graph/algorithms/scope_walk.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"

namespace tessel::graph::algorithms {

namespace {

constexpr std::size_t kCandidatesPerCheck = 65'536;

}  // namespace

AlgorithmResult<std::vector<std::pair<NodeIndex, std::uint64_t>>> ready_set_frontier(const dir_graph::DirGraph& graph,
                                                                                     const StructuralScope& scope,
                                                                                     const NodeSet& done) {
  // Only the node types are copied; the relationship keys and limits of the caller's scope are
  // applied in the loop below.
  StructuralScope by_type_only;
  by_type_only.node_types = scope.node_types;
  const std::vector<NodeIndex> candidates = scoped_node_list(graph, by_type_only);
  std::vector<std::pair<NodeIndex, std::uint64_t>> ready;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i % kCandidatesPerCheck == 0 && scope.limits.reached()) return procedure_timeout_error();
    const NodeIndex candidate = candidates[i];
    if (done.contains(candidate)) continue;
    std::uint64_t prerequisites = 0;
    bool all_done = true;
    storage::NodeEdges edges = storage::storage_outgoing_edges(graph_backend(graph), candidate);
    while (const auto edge = edges.next()) {
      if (!type_admitted(scope.relationship_keys, edge->connection_type)) continue;
      ++prerequisites;
      // A self-loop of an admitted type also holds the candidate back, since the candidate itself
      // is not in `done`.
      if (!done.contains(edge->target)) {
        all_done = false;
        break;
      }
    }
    // A candidate without admitted connections is ready with a count of 0.
    if (all_done) ready.emplace_back(candidate, prerequisites);
  }
  return ready;
}

}  // namespace tessel::graph::algorithms
