#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// A variable-length relationship whose individual paths cannot change the answer may be expanded as a
// distance frontier, each node reached once, instead of path by path: the relationship has no variable, it
// starts at zero or one hop, and the rows of its MATCH reach a projection that ignores duplicates (DISTINCT,
// or only min, max and DISTINCT count or collect). Existence tests only ask whether one path exists, so
// their variable-length relationships qualify whatever the projection. Where a pattern list has several
// relationships, each must be typed with names no other one shares, so that no relationship of the frontier
// could be one another element had to leave free.
namespace tessel::graph::languages::cypher::planner {

// min or max, or count or collect written with DISTINCT: the value does not change when rows repeat.
bool is_duplicate_insensitive_aggregate(const Expression& expression);

// Clears `needs_path_info` on the qualifying relationships of one pattern list.
void mark_fast_var_length_edges(std::vector<Pattern>& patterns);

void mark_fast_var_length_paths(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
