#include "graph/algorithms/bidirectional_path.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::algorithms {

namespace {

using storage::NodeIndex;

// One end's search: the parent each reached node was first reached from (the start is its own parent) and
// the nodes of the latest layer in discovery order.
struct Side {
  absl::flat_hash_map<NodeIndex, NodeIndex> parent;
  std::vector<NodeIndex> frontier;
  std::vector<NodeIndex> next;
};

SearchDirection reversed(SearchDirection direction) {
  switch (direction) {
    case SearchDirection::Outgoing: return SearchDirection::Incoming;
    case SearchDirection::Incoming: return SearchDirection::Outgoing;
    case SearchDirection::Both: return SearchDirection::Both;
  }
  return SearchDirection::Both;
}

std::span<const storage::Direction> storage_directions(SearchDirection direction) {
  static constexpr std::array<storage::Direction, 2> kBoth{storage::Direction::Outgoing, storage::Direction::Incoming};
  switch (direction) {
    case SearchDirection::Outgoing: return {kBoth.data(), 1};
    case SearchDirection::Incoming: return {kBoth.data() + 1, 1};
    case SearchDirection::Both: return kBoth;
  }
  return kBoth;
}

// Offers every neighbour across an admitted relationship, once per relationship; the visitor returns true to
// stop the scan.
template <typename Visit>
void visit_neighbours(const storage::GraphBackend& backend, NodeIndex node, SearchDirection direction,
                      const std::optional<TypeKeys>& keys, Visit&& visit) {
  if (!keys && direction == SearchDirection::Both) {
    auto neighbours = storage::storage_neighbors_undirected(backend, node);
    while (const auto peer = neighbours.next())
      if (visit(*peer)) return;
    return;
  }
  const std::optional<storage::InternedKey> hint =
      keys && keys->size() == 1 ? std::optional<storage::InternedKey>(keys->front()) : std::nullopt;
  for (const storage::Direction way : storage_directions(direction)) {
    auto edges = storage::storage_node_edges_of_type(backend, node, way, hint);
    while (const auto edge = edges->next()) {
      if (keys && std::find(keys->begin(), keys->end(), edge->connection_type) == keys->end()) continue;
      if (visit(edge->peer(way))) return;
    }
  }
}

// The forward parents from the meeting node back to the source, reversed, then the backward parents on to
// the target.
std::vector<NodeIndex> meeting_path(const Side& forward, const Side& backward, NodeIndex meeting) {
  std::vector<NodeIndex> path{meeting};
  for (NodeIndex at = meeting; forward.parent.at(at) != at;) path.push_back(at = forward.parent.at(at));
  std::reverse(path.begin(), path.end());
  for (NodeIndex at = meeting; backward.parent.at(at) != at;) path.push_back(at = backward.parent.at(at));
  return path;
}

}  // namespace

std::expected<std::optional<std::vector<NodeIndex>>, storage::QueryTimedOut> bidirectional_shortest_path(
    const storage::GraphBackend& backend, NodeIndex source, NodeIndex target, const std::optional<TypeKeys>& keys,
    SearchDirection direction, const RunLimits& limits) {
  if (source == target) return std::vector<NodeIndex>{source};
  Side forward;
  Side backward;
  forward.parent.emplace(source, source);
  forward.frontier.push_back(source);
  backward.parent.emplace(target, target);
  backward.frontier.push_back(target);
  std::uint64_t expanded = 0;
  while (!forward.frontier.empty() && !backward.frontier.empty()) {
    const bool grow_backward = backward.frontier.size() < forward.frontier.size();
    Side& side = grow_backward ? backward : forward;
    const Side& other = grow_backward ? forward : backward;
    const SearchDirection way = grow_backward ? reversed(direction) : direction;
    side.next.clear();
    std::optional<NodeIndex> meeting;
    for (const NodeIndex node : side.frontier) {
      if (expanded++ % storage::DeadlineCheck::kStride == 0 && limits.reached())
        return std::unexpected(storage::QueryTimedOut{});
      visit_neighbours(backend, node, way, keys, [&](NodeIndex peer) {
        if (!side.parent.try_emplace(peer, node).second) return false;
        side.next.push_back(peer);
        if (other.parent.contains(peer)) meeting = peer;
        return meeting.has_value();
      });
      if (meeting) return meeting_path(forward, backward, *meeting);
    }
    std::swap(side.frontier, side.next);
  }
  return std::nullopt;
}

}  // namespace tessel::graph::algorithms
