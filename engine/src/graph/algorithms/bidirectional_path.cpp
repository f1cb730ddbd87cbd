#include "graph/algorithms/bidirectional_path.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::algorithms {

namespace {

using storage::Direction;
using storage::EdgeIndex;
using storage::NodeIndex;

constexpr std::uint32_t kNoLink = 0xFFFFFFFFu;

// One way a node was reached at its depth: the node one hop nearer the side's start, the relationship between
// them, and the next way in at the same depth (kNoLink ends the chain).
struct Link {
  NodeIndex previous;
  EdgeIndex edge;
  std::uint32_t next;
};

struct Reached {
  std::uint32_t depth = 0;
  std::uint32_t first_link = kNoLink;
};

// One end's search: per reached node its depth and its ways in (the start has none), all ways held in one
// array so that no node owns an allocation; the latest layer in discovery order.
struct Side {
  hashing::FlatHashMap<NodeIndex, Reached> reached;
  std::vector<Link> links;
  std::vector<NodeIndex> frontier;
  std::vector<NodeIndex> next;
  std::uint32_t depth = 0;

  explicit Side(NodeIndex start) {
    reached.emplace(start, Reached{});
    frontier.push_back(start);
  }

  void add_link(Reached& at, NodeIndex previous, EdgeIndex edge) {
    links.push_back(Link{previous, edge, at.first_link});
    at.first_link = static_cast<std::uint32_t>(links.size() - 1);
  }
};

Direction reversed(Direction direction) {
  return direction == Direction::Outgoing ? Direction::Incoming : Direction::Outgoing;
}

// Every chain of ways in from `from` back to the side's start, each as the links crossed (nearest `from`
// first), until `cap` are found. Iterative: a chain is as long as the graph is wide.
std::vector<std::vector<const Link*>> chains(const Side& side, NodeIndex from, std::size_t cap) {
  std::vector<std::vector<const Link*>> out;
  // Per level: the node and the next link of its chain to follow.
  std::vector<std::pair<NodeIndex, std::uint32_t>> stack{{from, side.reached.at(from).first_link}};
  std::vector<const Link*> taken;
  while (!stack.empty() && out.size() < cap) {
    auto& [node, link] = stack.back();
    if (side.reached.at(node).depth == 0) {
      out.push_back(taken);
    } else if (link != kNoLink) {
      const Link& way = side.links[link];
      link = way.next;
      taken.push_back(&way);
      stack.emplace_back(way.previous, side.reached.at(way.previous).first_link);
      continue;
    }
    stack.pop_back();
    if (!taken.empty()) taken.pop_back();
  }
  return out;
}

// The walks through `meeting`: each chain from the source's side, reversed into walking order, followed by
// each chain of the target's side, up to `cap` walks in all.
void walks_through(const Side& forward, const Side& backward, NodeIndex meeting, std::size_t cap,
                   std::vector<Walk>& out) {
  const auto heads = chains(forward, meeting, cap - out.size());
  const auto tails = chains(backward, meeting, cap - out.size());
  for (const auto& head : heads) {
    for (const auto& tail : tails) {
      if (out.size() == cap) return;
      Walk walk;
      walk.reserve(head.size() + tail.size());
      NodeIndex at = meeting;
      for (const Link* way : head) {
        walk.push_back(WalkStep{way->edge, at});
        at = way->previous;
      }
      std::reverse(walk.begin(), walk.end());
      for (const Link* way : tail) walk.push_back(WalkStep{way->edge, way->previous});
      out.push_back(std::move(walk));
    }
  }
}

}  // namespace

std::expected<std::vector<Walk>, storage::QueryTimedOut> bidirectional_shortest_walks(
    const storage::GraphBackend& backend, NodeIndex source, NodeIndex target, const WalkRules& rules,
    absl::FunctionRef<bool(const storage::EdgeReference&)> admits, absl::FunctionRef<bool()> stopped) {
  std::vector<Walk> out;
  if (source == target || rules.max_walks == 0) return out;
  const bool every = rules.max_walks > 1;
  Side forward(source);
  Side backward(target);
  std::uint64_t step = 0;
  while (!forward.frontier.empty() && !backward.frontier.empty()) {
    if (rules.max_hops && std::uint64_t{forward.depth} + backward.depth >= *rules.max_hops) break;
    const bool grow_backward = backward.frontier.size() < forward.frontier.size();
    Side& side = grow_backward ? backward : forward;
    const Side& other = grow_backward ? forward : backward;
    const std::uint32_t depth = side.depth + 1;
    side.next.clear();
    std::vector<NodeIndex> meetings;
    for (const NodeIndex node : side.frontier) {
      if ((step++ & 0xFFF) == 0 && stopped()) return std::unexpected(storage::QueryTimedOut{});
      for (const Direction written : rules.directions) {
        const Direction way = grow_backward ? reversed(written) : written;
        auto edges = storage::storage_node_edges_of_type(backend, node, way, rules.type_hint);
        while (const auto edge = edges->next()) {
          if ((step++ & 0xFFF) == 0 && stopped()) return std::unexpected(storage::QueryTimedOut{});
          if (!admits(*edge)) continue;
          const NodeIndex peer = edge->peer(way);
          auto [at, fresh] = side.reached.try_emplace(peer);
          if (fresh) {
            at->second.depth = depth;
            side.next.push_back(peer);
          } else if (!every || at->second.depth != depth) {
            continue;
          }
          side.add_link(at->second, node, edge->index);
          if (!fresh || !other.reached.contains(peer)) continue;
          meetings.push_back(peer);
          if (!every) {
            walks_through(forward, backward, peer, 1, out);
            return out;
          }
        }
      }
    }
    if (!meetings.empty()) {
      for (const NodeIndex meeting : meetings) {
        walks_through(forward, backward, meeting, rules.max_walks, out);
        if (out.size() == rules.max_walks) break;
      }
      return out;
    }
    std::swap(side.frontier, side.next);
    side.depth = depth;
  }
  return out;
}

std::expected<std::optional<std::vector<NodeIndex>>, storage::QueryTimedOut> bidirectional_shortest_path(
    const storage::GraphBackend& backend, NodeIndex source, NodeIndex target, const std::optional<TypeKeys>& keys,
    SearchDirection direction, const RunLimits& limits) {
  if (source == target) return std::vector<NodeIndex>{source};
  static constexpr std::array<Direction, 2> kBoth{Direction::Outgoing, Direction::Incoming};
  WalkRules rules;
  switch (direction) {
    case SearchDirection::Outgoing: rules.directions = {kBoth.data(), 1}; break;
    case SearchDirection::Incoming: rules.directions = {kBoth.data() + 1, 1}; break;
    case SearchDirection::Both: rules.directions = kBoth; break;
  }
  if (keys && keys->size() == 1) rules.type_hint = keys->front();
  const auto admits = [&](const storage::EdgeReference& edge) {
    return !keys || std::find(keys->begin(), keys->end(), edge.connection_type) != keys->end();
  };
  const auto walks = bidirectional_shortest_walks(backend, source, target, rules, admits,
                                                  [&] { return limits.reached(); });
  if (!walks) return std::unexpected(walks.error());
  if (walks->empty()) return std::nullopt;
  std::vector<NodeIndex> path{source};
  for (const WalkStep& step : walks->front()) path.push_back(step.node);
  return path;
}

}  // namespace tessel::graph::algorithms
