#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/pattern/row_filter.hpp"

// The fused count clauses run under a valid-time row filter. They give the count the unfused MATCH would give
// under the same filter: a node counts when the filter admits it, a relationship when the filter admits it
// with both its endpoints. Counts come from the type index where the filter cannot hide a type's nodes, and
// from one scan otherwise.
namespace tessel::graph::languages::cypher::statement {

// One fused count clause under the installed filter. Any other clause is refused.
executor::Outcome<executor::ResultSet> execute_fused_count_guarded(const executor::CypherExecutor& ex,
                                                                   const pattern::RowFilter& filter,
                                                                   const PlanStep& clause);

// Admitted nodes per label, shared by the clauses of the statement; none when the filter has guards or no
// admitted slots (the per-label map would not be reusable then).
executor::Outcome<std::shared_ptr<const pattern::AdmittedLabelCounts>> admitted_label_node_counts(
    const executor::CypherExecutor& ex, const pattern::RowFilter& filter);

// The admitted nodes carrying `label` as node type or as secondary label.
executor::Outcome<std::uint64_t> admitted_label_node_count(const executor::CypherExecutor& ex,
                                                           const pattern::RowFilter& filter, std::string_view label);

}  // namespace tessel::graph::languages::cypher::statement
