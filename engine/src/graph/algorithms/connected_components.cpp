#include "graph/algorithms/connected_components.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <utility>

#include "graph/algorithms/scope_walk.hpp"
#include "graph/dir_graph/dir_graph.hpp"

namespace tessel::graph::algorithms {

namespace {

// Union by rank with path halving over scope positions.
class DisjointSets {
 public:
  explicit DisjointSets(std::size_t n) : parent_(n), rank_(n, 0) {
    for (std::size_t p = 0; p < n; ++p) parent_[p] = p;
  }

  std::uint64_t find(std::uint64_t p) {
    while (parent_[p] != p) {
      parent_[p] = parent_[parent_[p]];
      p = parent_[p];
    }
    return p;
  }

  void unite(std::uint64_t a, std::uint64_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (rank_[a] < rank_[b]) std::swap(a, b);
    parent_[b] = a;
    if (rank_[a] == rank_[b]) ++rank_[a];
  }

 private:
  std::vector<std::uint64_t> parent_;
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
  if (!for_each_scoped_edge(graph.store.backend, positions, scope.relationship_keys, scope.limits, unite))
    return procedure_timeout_error();

  absl::flat_hash_map<std::uint64_t, std::size_t> group_of_root;
  std::vector<Component> components;
  for (std::size_t p = 0; p < nodes.size(); ++p) {
    const auto [at, inserted] = group_of_root.try_emplace(sets.find(p), components.size());
    if (inserted) components.emplace_back();
    components[at->second].push_back(nodes[p]);
  }
  std::stable_sort(components.begin(), components.end(),
                   [](const Component& a, const Component& b) { return a.size() > b.size(); });
  return components;
}

}  // namespace tessel::graph::algorithms
