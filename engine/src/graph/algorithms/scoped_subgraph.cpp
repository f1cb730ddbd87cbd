/*
 * Selects the nodes of a structural scope and links them into a symmetric neighbour structure. The
 * two functions meet in the node list: its order becomes the positions that the neighbour lists
 * are written in. Both apply the same relationship keys, but only the adjacency build tests the
 * run limits.
 */
#include "graph/algorithms/scoped_subgraph.hpp"

#include "hashing/flat_hash.hpp"

#include <utility>

#include "graph/algorithms/scope_walk.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::algorithms {

std::vector<NodeIndex> scoped_node_list(const dir_graph::DirGraph& graph, const StructuralScope& scope) {
  std::vector<NodeIndex> nodes;
  // Node types take precedence: when they are given, the relationship keys do not narrow the node
  // list, only the neighbours built later.
  if (scope.node_types) {
    for (const std::string& type : *scope.node_types) {
      const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
      if (!view) continue;
      storage::TypeScanCursor members = storage::disk::type_indices_view_iter(*view);
      while (const auto node = members.next()) nodes.push_back(*node);
    }
    return nodes;
  }
  if (scope.relationship_keys) {
    // A node is usually an end of several relationships, so a set keeps it from being listed once
    // for each of them.
    hashing::FlatHashSet<NodeIndex> ends;
    storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(graph));
    while (const auto edge = edges.next()) {
      if (!type_admitted(scope.relationship_keys, edge->connection_type)) continue;
      ends.insert(edge->source);
      ends.insert(edge->target);
    }
    nodes.assign(ends.begin(), ends.end());
    return nodes;
  }
  return collect_scope_nodes(graph_backend(graph), std::nullopt);
}

AlgorithmResult<ScopedAdjacency> build_scoped_adjacency(const dir_graph::DirGraph& graph, std::vector<NodeIndex> nodes,
                                                        const StructuralScope& scope) {
  ScopedAdjacency adjacency{std::move(nodes), {}};
  // The map reads the moved-to list, since the parameter `nodes` has been moved from by now.
  const PositionMap positions(adjacency.nodes);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  // Room for every relationship at once: pages beyond those the scoped ones fill are never touched, and the
  // list is never copied as it grows.
  entries.reserve(2 * storage::storage_edge_count(graph_backend(graph)));
  const bool walked = for_each_scoped_edge(graph_backend(graph), positions, scope.relationship_keys, scope.limits,
                                           [&](std::uint32_t source, std::uint32_t target) {
                                             // Dropping self-loops here is what keeps a position
                                             // out of its own list.
                                             if (source == target) return;
                                             // Writing both directions makes the lists symmetric.
                                             // Relationships 0 to 1, 1 to 0 and again 0 to 1 give
                                             // six entries, which the sort and dedupe below reduce
                                             // to 1 in list 0 and 0 in list 1.
                                             entries.emplace_back(source, target);
                                             entries.emplace_back(target, source);
                                           });
  if (!walked) return procedure_timeout_error();
  adjacency.neighbours = Adjacency::from_entries(adjacency.nodes.size(), entries, true);
  return adjacency;
}

}  // namespace tessel::graph::algorithms
