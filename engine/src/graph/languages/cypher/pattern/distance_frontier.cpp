/*
 * Walks outwards from a start node one level at a time, keeping for each reached node the hop that
 * first reached it, and rebuilds a shortest path from those hops for each end it reports.
 * takes_distance_frontier must hold for the spec before expand_distance_frontier is called, since
 * the walk reads the hop range without a test and uses only the first direction. The start never
 * enters the map; a flag settles it instead.
 */
#include "graph/languages/cypher/pattern/distance_frontier.hpp"

#include <algorithm>

#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::pattern {

using storage::Direction;

namespace {

// The shortest path from the start to `node`, read back through the hop that first reached each node.
std::vector<PathHop> path_to(const hashing::FlatHashMap<NodeIndex, PathHop>& reached_by, NodeIndex start,
                             NodeIndex node) {
  // A map entry names the node a hop came from, a step the node it leads to. With relationship 5
  // from node 1 to 2 and 7 from 2 to 3, the entries are 2:{5,1} and 3:{7,2}. Reading back from 3
  // gives {7,3}, {5,2}, which is then reversed. The node must be the start or already in the map.
  std::vector<PathHop> steps;
  while (node != start) {
    const PathHop& hop = reached_by.at(node);
    steps.push_back(PathHop{hop.edge, node});
    node = hop.node;
  }
  std::reverse(steps.begin(), steps.end());
  return steps;
}

}  // namespace

bool takes_distance_frontier(const HopSpec& spec) {
  const EdgePattern& edge = *spec.edge;
  return edge.var_length && !spec.needs_path_info && !edge.variable && edge.var_length->first <= 1 &&
         spec.directions.size() == 1;
}

Outcome<std::vector<HopMatch>> expand_distance_frontier(const PatternMatcher& m, const HopSpec& spec, NodeIndex start,
                                                        std::optional<NodeIndex> bound,
                                                        std::optional<std::uint64_t> budget) {
  const auto [min_hops, max_hops] = *spec.edge->var_length;
  std::vector<HopMatch> out;
  std::uint64_t out_bytes = 0;
  const auto accepts = [&](NodeIndex node) { return (!bound || *bound == node) && hop_target_accepts(m, spec, node); };
  const auto report = [&](NodeIndex node, std::vector<PathHop> steps) {
    // The capacity is read before the next line moves the steps away.
    out_bytes += sizeof(HopMatch) + steps.capacity() * sizeof(PathHop) + 16;
    out.push_back(HopMatch{node, VarLengthPath{std::move(steps), start, node}});
  };
  // The start is an end once: at zero hops, or else by the first relationship that leads back to it.
  bool start_settled = min_hops == 0;
  // Zero hops need no relationship, so this comes before the type check: the start is reported
  // even when the graph has none of the types.
  if (min_hops == 0 && accepts(start)) {
    report(start, {});
    if (budget && out.size() >= *budget) return out;
  }
  if (!hop_types_exist(m, spec)) return out;

  const std::optional<storage::InternedKey> pushed = single_hop_type(spec);
  const Direction direction = spec.directions.front();
  // Each reached node (the start excepted) with the hop that first reached it: the relationship and the
  // node it came from.
  hashing::FlatHashMap<NodeIndex, PathHop> reached_by;
  std::vector<NodeIndex> frontier{start};
  std::vector<NodeIndex> next;
  std::uint64_t taken = 0;
  for (std::uint64_t hops = 1; hops <= max_hops && !frontier.empty(); ++hops) {
    next.clear();
    for (const NodeIndex from : frontier) {
      // True for node 0, 512, 1024 and so on, counted across levels, so the limits are checked at
      // the very first node and then at intervals.
      if ((taken++ & 511) == 0) {
        if (auto ok = check_matcher_deadline(m); !ok) return executor::fail(std::move(ok.error()));
        if (auto ok = check_expansion_size(m, reached_by.size()); !ok) return executor::fail(std::move(ok.error()));
      }
      auto edges = storage::storage_node_edges_of_type(graph_backend(m.graph()), from, direction, pushed);
      while (const auto edge = edges->next()) {
        if (!hop_edge_accepts(m, spec, edge->connection_type, edge->index)) continue;
        const NodeIndex to = edge->peer(direction);
        if (to == start) {
          // The flag is set whether or not the start is accepted, so the target test runs on it at
          // most once.
          if (start_settled) continue;
          start_settled = true;
          if (!accepts(start)) continue;
          std::vector<PathHop> steps = from == start ? std::vector<PathHop>{} : path_to(reached_by, start, from);
          steps.push_back(PathHop{edge->index, start});
          report(start, std::move(steps));
        } else {
          // Levels are walked in order, so the first hop to a node ends a shortest path and later
          // ones are dropped.
          if (!reached_by.try_emplace(to, PathHop{edge->index, from}).second) continue;
          // Queued before the target test: a node that is no end itself may still lead to one.
          next.push_back(to);
          if (!accepts(to)) continue;
          report(to, path_to(reached_by, start, to));
        }
        if (budget && out.size() >= *budget) return out;
        if (auto ok = check_expansion_size(m, out.size()); !ok) return executor::fail(std::move(ok.error()));
        if (auto ok = check_expansion_bytes(m, out_bytes); !ok) return executor::fail(std::move(ok.error()));
      }
    }
    std::swap(frontier, next);
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::pattern
