#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"

// The weighted undirected working graph of the multilevel community algorithms, its aggregation into the graph
// of communities, and the result record they share with label propagation.
namespace tessel::graph::storage {
class GraphBackend;
}  // namespace tessel::graph::storage

namespace tessel::graph::algorithms {

struct CommunityAssignment {
  storage::NodeIndex node = storage::kNoIndex;
  std::uint64_t community = 0;
};

// Every level of the hierarchy, the finest first, each with one assignment per node in node-list order;
// `communities` is the last level. Ids are dense at every level, numbered in order of first appearance.
struct CommunityResult {
  std::vector<CommunityAssignment> communities;
  std::vector<std::vector<CommunityAssignment>> levels;
  std::uint64_t num_communities = 0;
  // Of the final level, at resolution 1 whatever resolution the run used.
  double modularity = 0.0;
};

// The community of each working node of a level; ids are below the level's node count.
using Partition = std::vector<std::uint32_t>;

struct WeightedNeighbour {
  std::uint32_t node = 0;
  double weight = 0.0;
};

// One level of the hierarchy. Invariants: each list is sorted by neighbour and holds one entry per neighbour;
// an edge u-v of weight w is entered in both lists, a self-loop as (u, 2w) in u's own; so the strengths (the
// sums of the lists) add up to twice `total_weight`. Aggregated levels keep the total weight of level 0.
struct CommunityGraph {
  std::vector<std::vector<WeightedNeighbour>> adjacency;
  double total_weight = 0.0;

  std::size_t size() const noexcept { return adjacency.size(); }
};

// The nodes in scope in storage order and the graph of their in-scope edges, whatever their direction;
// parallel edges are merged, their weights summed. An edge weighs the number under `weight_property` (a
// unique id read as unsigned), 1.0 without that property or when the value is not a number. The limits are
// tested as the edges are read.
struct WorkingGraph {
  std::vector<storage::NodeIndex> nodes;
  CommunityGraph graph;
};
AlgorithmResult<WorkingGraph> build_community_graph(const storage::GraphBackend& backend, const AlgorithmScope& scope,
                                                    const std::optional<std::string>& weight_property);

// Labels renumbered 0, 1, ... in order of first appearance, and how many there are.
struct Renumbered {
  Partition ids;
  std::uint32_t count = 0;
};
Renumbered renumber_communities(const Partition& labels);

// The graph whose node x is community x of `partition` (ids below `count`): the weights between two
// communities summed into one entry each way, and each community's internal weight, self entries included,
// in its own entry. The strength of x is the total strength of the members of x.
CommunityGraph aggregate_communities(const CommunityGraph& graph, const Partition& partition, std::uint32_t count);

// Newman's modularity of the partition at resolution 1; 0 without edges.
double modularity(const CommunityGraph& graph, const Partition& partition);

// The result over the level-0 nodes from their partitions, the finest first; no levels give the empty result.
CommunityResult assemble_community_result(const std::vector<storage::NodeIndex>& nodes, const CommunityGraph& level0,
                                          const std::vector<Partition>& levels);

}  // namespace tessel::graph::algorithms
