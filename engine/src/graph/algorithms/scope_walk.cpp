#include "graph/algorithms/scope_walk.hpp"

namespace tessel::graph::algorithms {

std::vector<NodeIndex> collect_scope_nodes(const storage::GraphBackend& backend, const std::optional<NodeSet>& scope) {
  std::vector<NodeIndex> nodes;
  if (scope && scope->empty()) return nodes;
  storage::NodeIndices live = storage::storage_node_indices(backend);
  while (const auto node = live.next())
    if (!scope || scope->contains(*node)) nodes.push_back(*node);
  return nodes;
}

PositionMap::PositionMap(std::span<const NodeIndex> nodes) {
  NodeIndex bound = 0;
  for (const NodeIndex node : nodes) bound = std::max<NodeIndex>(bound, node + 1);
  positions_.assign(bound, kOutside);
  for (std::uint32_t position = 0; position < nodes.size(); ++position) positions_[nodes[position]] = position;
}

void sort_and_dedupe(Adjacency& lists) {
  for (std::vector<std::uint32_t>& list : lists) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
}

AlgorithmResult<Adjacency> build_neighbour_lists(const storage::GraphBackend& backend, const AlgorithmScope& scope,
                                                 const std::vector<NodeIndex>& nodes, NeighbourLists kind) {
  const PositionMap positions(nodes);
  Adjacency lists(nodes.size());
  const bool walked = for_each_scoped_edge(backend, positions, intern_type_names(scope.connection_types), scope.limits,
                                           [&](std::uint32_t source, std::uint32_t target) {
                                             lists[target].push_back(source);
                                             if (kind == NeighbourLists::Undirected) lists[source].push_back(target);
                                           });
  if (!walked) return procedure_timeout_error();
  sort_and_dedupe(lists);
  return lists;
}

}  // namespace tessel::graph::algorithms
