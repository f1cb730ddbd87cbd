/*
 * Groups the scoped nodes into components by merging the two ends of each scoped edge in a
 * disjoint-set forest, so edge direction plays no part. The forest works on positions in the node
 * list; once all edges are merged, a pass over the positions gathers the nodes under their roots,
 * and the groups are then sorted largest first.
 */
#include "graph/algorithms/connected_components.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "graph/algorithms/scope_walk.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"

namespace tessel::graph::algorithms {

namespace {

// Union by rank with path halving over scope positions, which fit 32 bits.
class DisjointSets {
 public:
  explicit DisjointSets(std::size_t n) : parent_(n), rank_(n, 0) {
    std::iota(parent_.begin(), parent_.end(), std::uint32_t{0});
  }

  std::uint32_t find(std::uint32_t p) {
    while (parent_[p] != p) {
      // Each visited position is relinked to its grandparent, which shortens later searches. In
      // the chain 3 -> 2 -> 1 -> 0, find(3) links 3 to 1 and then stops at root 0.
      parent_[p] = parent_[parent_[p]];
      p = parent_[p];
    }
    return p;
  }

  void unite(std::uint32_t a, std::uint32_t b) {
    a = find(a);
    b = find(b);
    // Without this exit, a root would be joined to itself and its rank raised for nothing.
    if (a == b) return;
    if (rank_[a] < rank_[b]) std::swap(a, b);
    parent_[b] = a;
    // Only a tie deepens the tree. A root of rank r has at least 2^r members, so ranks stay below
    // 32 for 32-bit positions and fit a byte.
    if (rank_[a] == rank_[b]) ++rank_[a];
  }

 private:
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint8_t> rank_;
};

}  // namespace

AlgorithmResult<std::vector<Component>> compute_connected_components(const dir_graph::DirGraph& graph,
                                                                     const StructuralScope& scope) {
  const std::vector<NodeIndex> nodes = scoped_node_list(graph, scope);
  if (nodes.empty()) return std::vector<Component>{};
  const PositionMap positions(nodes);
  DisjointSets sets(nodes.size());
  const auto unite = [&](std::uint32_t source, std::uint32_t target) { sets.unite(source, target); };
  // Stopping early would leave some components split, so no partial grouping is returned.
  if (!for_each_scoped_edge(graph_backend(graph), positions, scope.relationship_keys, scope.limits, unite))
    return procedure_timeout_error();

  // Components are numbered in the order their first position comes; a root is a position, so an array
  // indexed by position names each root's component.
  constexpr std::uint32_t kUnnumbered = 0xFFFFFFFFu;
  std::vector<std::uint32_t> group_of_root(nodes.size(), kUnnumbered);
  std::vector<Component> components;
  for (std::uint32_t p = 0; p < nodes.size(); ++p) {
    std::uint32_t& group = group_of_root[sets.find(p)];
    if (group == kUnnumbered) {
      group = static_cast<std::uint32_t>(components.size());
      components.emplace_back();
    }
    components[group].push_back(nodes[p]);
  }
  // Stability keeps components of equal size in the order of their first node.
  std::stable_sort(components.begin(), components.end(),
                   [](const Component& a, const Component& b) { return a.size() > b.size(); });
  return components;
}

}  // namespace tessel::graph::algorithms
