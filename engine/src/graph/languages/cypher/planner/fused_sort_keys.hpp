#pragma once

#include <optional>
#include <vector>

#include "graph/languages/cypher/plan/fused_steps.hpp"

// ORDER BY keys resolved against the RETURN they follow, for the fused top-k clauses. A key that names a
// RETURN column takes that column's value; any other key is evaluated on the projected row, as the ORDER BY
// it replaces would. A key whose value could differ between the two readings declines the fusion.
namespace tessel::graph::languages::cypher::planner {

// One key per ORDER BY item, or none when a key cannot be resolved soundly: it holds an aggregate or a
// subquery, or it is a RETURN item's expression that reads a RETURN alias or a name the projection would not
// carry to the ORDER BY (a name read only inside a comprehension, CASE condition or map projection).
std::optional<std::vector<FusedSortKey>> build_fused_sort_keys(const std::vector<OrderItem>& order,
                                                               const std::vector<ReturnItem>& items);

// The key's NULLS placement: the written one, else last ascending and first descending.
NullsOrder effective_nulls(const OrderItem& item);

}  // namespace tessel::graph::languages::cypher::planner
