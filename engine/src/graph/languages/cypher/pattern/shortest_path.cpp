#include "graph/languages/cypher/pattern/shortest_path.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::pattern {

namespace {

// How a node was first reached (and, for all shortest walks, every other way at the same depth).
struct Parent {
  NodeIndex previous = 0;
  EdgeIndex edge = 0;
};

struct Reached {
  std::uint64_t depth = 0;
  std::vector<Parent> parents;
};

using ReachedMap = absl::flat_hash_map<NodeIndex, Reached>;

// Every walk back from the target along recorded parents, reversed into source order, until `cap` are found.
// Iterative: a walk may be as long as the graph is wide, far deeper than the call stack allows.
std::vector<std::vector<PathHop>> walks_back(const ReachedMap& reached, NodeIndex source, NodeIndex target,
                                            std::size_t cap) {
  std::vector<std::vector<PathHop>> out;
  // (node, next parent to follow); `into` holds, per entry after the first, the hop that reached that entry.
  std::vector<std::pair<NodeIndex, std::size_t>> stack{{target, 0}};
  std::vector<PathHop> into;
  while (!stack.empty() && out.size() < cap) {
    const NodeIndex node = stack.back().first;
    const auto leave = [&] {
      stack.pop_back();
      if (!into.empty()) into.pop_back();
    };
    if (node == source) {
      out.emplace_back(into.rbegin(), into.rend());
      leave();
      continue;
    }
    const std::vector<Parent>& parents = reached.at(node).parents;
    const std::size_t k = stack.back().second++;
    if (k == parents.size()) {
      leave();
      continue;
    }
    into.push_back(PathHop{parents[k].edge, node});
    stack.emplace_back(parents[k].previous, 0);
  }
  return out;
}

}  // namespace

Outcome<std::vector<std::vector<PathHop>>> shortest_walks(const PatternMatcher& m, const ShortestPathSearch& search,
                                                          NodeIndex source, NodeIndex target) {
  const HopSpec& spec = search.hop;
  if (source == target || !hop_types_exist(m, spec) || search.max_walks == 0) return std::vector<std::vector<PathHop>>{};
  const bool all = search.max_walks > 1;
  const std::optional<storage::InternedKey> pushed =
      (!spec.any_type && spec.types.size() == 1) ? std::optional<storage::InternedKey>(spec.types.front())
                                                 : std::nullopt;
  const bool both = spec.directions.size() == 2;
  ReachedMap reached;
  reached.emplace(source, Reached{});
  std::vector<NodeIndex> layer{source};
  std::vector<NodeIndex> next;
  std::uint64_t step = 0;
  bool found = false;
  for (std::uint64_t depth = 1; !layer.empty() && !found; ++depth) {
    if (search.max_hops && depth > *search.max_hops) break;
    next.clear();
    for (const NodeIndex node : layer) {
      for (const storage::Direction direction : spec.directions) {
        auto edges = storage::storage_node_edges_of_type(m.graph().store.backend, node, direction, pushed);
        while (const auto edge = edges->next()) {
          if ((step++ & 0xFFF) == 0)
            if (auto ok = check_matcher_deadline(m); !ok) return executor::fail(std::move(ok.error()));
          if (both && direction == storage::Direction::Incoming && edge->source == node && edge->target == node)
            continue;
          if (!hop_edge_accepts(m, spec, edge->connection_type, edge->index)) continue;
          if (!statement_admits_hop(*m.ex, *edge)) continue;
          const NodeIndex far = edge->peer(direction);
          auto [at, fresh] = reached.try_emplace(far);
          if (fresh) {
            at->second.depth = depth;
            next.push_back(far);
          } else if (!all || at->second.depth != depth) {
            continue;
          }
          at->second.parents.push_back(Parent{node, edge->index});
          if (far == target) {
            found = true;
            // One walk wants only the first way in; every shortest walk needs the whole layer's ways in.
            if (!all) return walks_back(reached, source, target, 1);
          }
        }
      }
    }
    std::swap(layer, next);
  }
  if (!found) return std::vector<std::vector<PathHop>>{};
  return walks_back(reached, source, target, search.max_walks);
}

}  // namespace tessel::graph::languages::cypher::pattern
