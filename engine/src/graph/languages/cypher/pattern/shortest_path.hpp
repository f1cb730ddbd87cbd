#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <absl/functional/function_ref.h>

#include "graph/languages/cypher/pattern/hop_expansion.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"

// The fewest-hop walks between two nodes over the relationships one relationship pattern admits (its types,
// directions and property map; the nodes passed on the way are not tested). The two-ended breadth-first walk
// search: layers grow from whichever end has the smaller frontier until the two meet.
namespace tessel::graph::languages::cypher::pattern {

struct ShortestPathSearch {
  HopSpec hop;
  // No walk longer than this many hops is looked for; none: no bound.
  std::optional<std::uint64_t> max_hops;
  // 1 for shortestPath; for allShortestPaths the cap on walks per pair, so parallel relationships on a long
  // route cannot multiply the output without bound.
  std::size_t max_walks = 1;
  // Unset: every node may be passed. Set: only the nodes it admits, the ends included.
  std::function<bool(NodeIndex)> passes_node;
  // Unset: every relationship the hop admits may be taken. Set: only those it admits too.
  std::function<bool(const storage::EdgeReference&)> passes_edge;
};

// Walks from `source` to a different `target` in the order found, each as the hops from the source (empty when
// none joins them within the bound); at most `max_walks` of them. Passing the deadline or seeing the cancel
// flag fails the search with the matcher's text, never a silent "no path".
Outcome<std::vector<std::vector<PathHop>>> shortest_walks(const PatternMatcher& m, const ShortestPathSearch& search,
                                                          NodeIndex source, NodeIndex target);

// Every relationship-unique path of the element from `start` to a different `target`, shorter paths first, each
// handed to `take`, which answers whether to go on: the search for the shortest walk a condition on the walk
// itself accepts. `max_hops` bounds their length; none: they go on until `take` stops them or every path has
// been tried, under the deadline and the statement's ceilings on the queue, whose errors end the walk (never a
// silently shorter list). The target's node element is not tested. Lives beside the variable-length walk,
// whose steps it takes.
Status walks_between(const PatternMatcher& m, const HopSpec& spec, NodeIndex start, NodeIndex target,
                     std::optional<std::uint64_t> max_hops,
                     absl::FunctionRef<Outcome<bool>(const std::vector<PathHop>&)> take);

}  // namespace tessel::graph::languages::cypher::pattern
