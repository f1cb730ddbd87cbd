#pragma once

#include "graph/languages/cypher/pattern/hop_expansion.hpp"

// A variable-length element whose paths the statement never reads (its hop spec needs no path info, as the
// planner found) is walked as a breadth-first distance frontier: each node is reached once, by a
// shortest walk, instead of once per path. For a minimum of zero or one hop and one direction the nodes
// reported are exactly the distinct ends of the relationship-unique paths the enumeration would give: the
// shortest walk to another node is a simple path, and the shortest walk back to the start is a cycle, whose
// relationships are distinct. The steps reported are that shortest path, so later hops continue from its end.
namespace tessel::graph::languages::cypher::pattern {

// Whether the element may take the frontier: no variable, paths not needed, a minimum of at most one hop,
// one direction.
bool takes_distance_frontier(const HopSpec& spec);

Outcome<std::vector<HopMatch>> expand_distance_frontier(const PatternMatcher& m, const HopSpec& spec, NodeIndex start,
                                                        std::optional<NodeIndex> bound,
                                                        std::optional<std::uint64_t> budget);

}  // namespace tessel::graph::languages::cypher::pattern
