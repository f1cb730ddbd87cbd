/*
 * Groups nodes by letting labels spread over undirected neighbour lists until a pass changes
 * nothing or the pass limit is met. Labels are node positions while the passes run; a final sweep
 * turns the surviving ones into dense community numbers.
 */
#include "graph/algorithms/label_propagation.hpp"

#include "hashing/flat_hash.hpp"

#include "graph/algorithms/scope_walk.hpp"

namespace tessel::graph::algorithms {

AlgorithmResult<std::vector<CommunityAssignment>> label_propagation_communities(const storage::GraphBackend& backend,
                                                                                const AlgorithmScope& scope,
                                                                                std::uint64_t max_iterations) {
  const std::vector<NodeIndex> nodes = collect_scope_nodes(backend, scope.scope_nodes);
  if (nodes.empty()) return std::vector<CommunityAssignment>{};
  const auto neighbours = build_neighbour_lists(backend, scope, nodes, NeighbourLists::Undirected);
  if (!neighbours) return std::unexpected(neighbours.error());
  const std::size_t n = nodes.size();

  std::vector<std::uint64_t> labels(n);
  // Labels start as positions and are only ever copied, so they stay below n and can index
  // `counts`.
  for (std::size_t p = 0; p < n; ++p) labels[p] = p;
  // Counts stay zero between nodes: only the labels touched while examining one node are reset after it.
  std::vector<std::uint64_t> counts(n, 0);
  std::vector<std::uint64_t> touched;
  touched.reserve(64);
  for (std::uint64_t pass = 0; pass < max_iterations; ++pass) {
    if (scope.limits.reached()) return procedure_timeout_error();
    bool changed = false;
    for (std::size_t p = 0; p < n; ++p) {
      const std::span<const std::uint32_t> of_p = (*neighbours)[p];
      // A node without neighbours keeps its own label and ends up alone in its community.
      if (of_p.empty()) continue;
      for (const std::uint32_t q : of_p)
        if (counts[labels[q]]++ == 0) touched.push_back(labels[q]);
      std::uint64_t chosen = labels[p];
      std::uint64_t best = 0;
      // The strict comparison keeps the earliest label on a tie: neighbour labels 4, 7, 7, 4 give
      // two counts of 2, and 4 is chosen even if the node now holds 7.
      for (const std::uint64_t label : touched) {
        if (counts[label] > best) {
          best = counts[label];
          chosen = label;
        }
      }
      for (const std::uint64_t label : touched) counts[label] = 0;
      touched.clear();
      if (chosen != labels[p]) changed = true;
      labels[p] = chosen;
    }
    if (!changed) break;
  }

  hashing::FlatHashMap<std::uint64_t, std::uint64_t> community_of_label;
  std::vector<CommunityAssignment> assignments;
  assignments.reserve(n);
  for (std::size_t p = 0; p < n; ++p) {
    // The map's size is read before the insertion, so it is the next free number: labels 5, 2, 5
    // become 0, 1, 0.
    const auto [at, inserted] = community_of_label.try_emplace(labels[p], community_of_label.size());
    assignments.push_back(CommunityAssignment{nodes[p], at->second});
  }
  return assignments;
}

}  // namespace tessel::graph::algorithms
