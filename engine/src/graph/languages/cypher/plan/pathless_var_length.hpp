#pragma once

#include <span>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/match_hints.hpp"

// A variable-length relationship whose individual paths cannot change the answer may be expanded as a
// distance frontier, each node reached once, instead of path by path: it has no variable and starts at zero
// or one hop. Where a pattern list has several relationships, each must be typed with names no other one
// shares, so that no relationship of the frontier could be one another element had to leave free. Whether
// the paths can change the answer is the caller's to know: a MATCH whose rows reach a projection that ignores
// duplicates, or an existence test, which asks for one path only.
namespace tessel::graph::languages::cypher {

// Appends to `out` the places of the qualifying relationships of one pattern list, in order.
void append_pathless_var_length_places(std::span<const Pattern> patterns, std::vector<PatternElementPlace>& out);

}  // namespace tessel::graph::languages::cypher
