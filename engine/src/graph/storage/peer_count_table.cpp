/*
 * Turns an array of counts into a map of its nonzero entries, and packs per-node edge lists into
 * one flat array in ascending node order.
 */
#include "graph/storage/peer_count_table.hpp"

#include <algorithm>

namespace tessel::graph::storage {

PeerCountMap PeerCountArray::to_map() const {
  PeerCountMap map;
  map.reserve(reached_);
  for (std::size_t node = 0; node < counts_.size(); ++node) {
    if (counts_[node] != 0) map.emplace(static_cast<NodeIndex>(node), counts_[node]);
  }
  return map;
}

TypeAdjacency build_peer_counts(EdgeListsByNode lists) {
  TypeAdjacency adjacency;
  adjacency.nodes.reserve(lists.size());
  std::size_t total = 0;
  for (const auto& [node, edges] : lists) {
    adjacency.nodes.push_back(node);
    total += edges.size();
  }
  std::sort(adjacency.nodes.begin(), adjacency.nodes.end());
  adjacency.offsets.reserve(adjacency.nodes.size() + 1);
  adjacency.edges.reserve(total);
  for (NodeIndex node : adjacency.nodes) {
    auto& edges = lists.find(node)->second;
    adjacency.edges.insert(adjacency.edges.end(), edges.begin(), edges.end());
    // The swap frees each list once it is copied, which keeps peak memory down.
    std::vector<EdgeIndex>().swap(edges);
    // With one edge at node 3 and two at node 7, this pushes 1, then 3.
    adjacency.offsets.push_back(static_cast<std::uint32_t>(adjacency.edges.size()));
  }
  return adjacency;
}

}  // namespace tessel::graph::storage
