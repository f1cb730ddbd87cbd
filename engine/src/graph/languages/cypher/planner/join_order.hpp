#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// Where matching starts. A pattern is matched from its first node, so `(c:Function)-[:CALLS]->(f {id: $id})`
// as written visits every function; reversed, it starts at the one node the id names. Both passes only
// change the order in which the matcher works: they never add, drop or change a condition.
namespace tessel::graph::languages::cypher::planner {

// Reverses a pattern whose last node is a much better start than its first (edge directions flipped).
void optimize_pattern_start_node(Plan& query, const PassContext& context);

// Orders the comma-separated patterns of one MATCH by the cost of their first node, cheapest first.
void reorder_match_patterns(Plan& query, const PassContext& context);

// The pattern read from its other end: elements in opposite order, directed edges flipped. `filters` and
// `conditions`, the relationship filters and the moved node conditions of the clause that holds the pattern at
// `place`, follow their elements: each of this pattern's moves to its element's new place, a filter re-anchored
// so that its end tests name the same nodes. The only implementation of a reversal: every reader that walks a
// pattern from its last node reverses a copy through it.
void reverse_pattern(Pattern& pattern, std::size_t place, std::vector<PlacedEdgeFilter>& filters,
                     std::vector<PlacedCondition>& conditions);
EdgeDirection flipped(EdgeDirection direction);

// Whether an inline condition of the pattern compares with another variable (`{x: a.x}`, `{x: v}` or an
// expression): the matcher needs that variable bound when it reaches the node, so the pattern's order and
// its place among the other patterns must stay as written.
bool pattern_reads_variables(const Pattern& pattern);

}  // namespace tessel::graph::languages::cypher::planner
