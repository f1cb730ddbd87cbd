#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/algorithms/scope_walk.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// The scoped subgraph of the structural algorithms: the nodes picked by node type or relationship type, and
// the relationships of the picked types between two picked nodes, direction ignored.
namespace tessel::graph::algorithms {

using storage::NodeIndex;

// What the structural procedures receive: node type names and relationship type keys, each absent for all.
struct StructuralScope {
  std::optional<std::vector<std::string>> node_types;
  std::optional<TypeKeys> relationship_keys;
  RunLimits limits;
};

// With node types, the nodes of each named type in the order given (an unknown type adds nothing); with only
// relationship keys, every endpoint of a relationship of a listed type (self-loops included), in no
// particular order; with neither, every live node in storage order.
std::vector<NodeIndex> scoped_node_list(const dir_graph::DirGraph& graph, const StructuralScope& scope);

// Invariants: `neighbours` has one list per scope position; each list is ascending, holds a neighbour once and
// never the position itself; q is in p's list exactly when p is in q's list.
struct ScopedAdjacency {
  std::vector<NodeIndex> nodes;
  Adjacency neighbours;
};

// One pass over all live relationships; parallel and opposite relationships give one entry, self-loops none.
// The limits are tested at every 2^20-th relationship; reaching them gives the timeout text.
AlgorithmResult<ScopedAdjacency> build_scoped_adjacency(const dir_graph::DirGraph& graph, std::vector<NodeIndex> nodes,
                                                        const StructuralScope& scope);

}  // namespace tessel::graph::algorithms
