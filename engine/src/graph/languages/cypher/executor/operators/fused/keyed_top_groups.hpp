#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/executor/operators/fused/counted_runs.hpp"

// The best groups of a fused MATCH aggregate with ORDER BY count LIMIT k, found without ranking every group:
// the passes over the group nodes run in pieces on the query pool, and ties are broken as the unfused plan
// breaks them (a stable sort of the groups in the order the grouping first meets them).
namespace tessel::graph::languages::cypher::statement {

// One group node with its count; `position` is its place among the group nodes (see CountedRuns).
struct CountedNode {
  std::size_t position = 0;
  NodeIndex node = 0;
  std::uint64_t count = 0;
};

// The `limit` nodes with the most matches (`descending`) or the fewest (not), best first, equal counts in
// position order; nodes without a match take no place.
executor::Outcome<std::vector<CountedNode>> best_counted_nodes(const executor::CypherExecutor& ex,
                                                               const CountedRuns& runs, std::uint64_t limit,
                                                               bool descending);

// Groups of nodes with equal values under one property: the first node of each stands for it.
struct KeyedGroups {
  std::vector<NodeIndex> representatives;
  std::vector<std::uint64_t> counts;
  std::vector<datatypes::Value> keys;
};

// The groups that can hold the `limit` best by descending count when each counted node adds its count to the
// group of its value under `property`, in order of their first node. Every group with a count at or above
// the limit-th best is among them, with its exact count; the caller picks the best. The deadline and cancel
// flag are checked while the nodes are read.
executor::Outcome<KeyedGroups> best_groups_by_key(const executor::CypherExecutor& ex, std::string_view property,
                                                  const CountedRuns& runs, std::uint64_t limit);

}  // namespace tessel::graph::languages::cypher::statement
