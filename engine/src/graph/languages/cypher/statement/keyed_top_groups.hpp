#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::NodeIndex;

// Groups of nodes with equal values under one property: the first node of each stands for it.
struct KeyedGroups {
  std::vector<NodeIndex> representatives;
  std::vector<std::uint64_t> counts;
  std::vector<datatypes::Value> keys;
};

// The groups that can hold the `limit` best by descending count when `nodes[i]` adds `counts[i]` to the group
// of its value under `property`, in order of their first node. Every group with a count at or above the
// limit-th best is among them, with its exact count; the caller picks the best. The deadline and cancel flag
// are checked while the nodes are read.
executor::Outcome<KeyedGroups> best_groups_by_key(const executor::CypherExecutor& ex, std::string_view property,
                                                  std::span<const NodeIndex> nodes,
                                                  std::span<const std::uint64_t> counts, std::uint64_t limit);

}  // namespace tessel::graph::languages::cypher::statement
