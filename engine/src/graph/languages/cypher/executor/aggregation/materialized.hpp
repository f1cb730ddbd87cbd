#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/aggregation/group_key.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/step_projection.hpp"

// A RETURN or WITH with aggregates over rows held in memory: rows grouped by the items without an aggregate
// (a key `v.p` or `v` over a bound node by the node first, its value once per node), one output row per group.
namespace tessel::graph::languages::cypher::executor::aggregation {

// `group_limit`: the clause's step may stop at that many groups, the first keys met (a LIMIT follows it).
// Each group's row keeps, besides its columns, the variables its keys name as the group's first row held them
// (bindings, and values under names no column takes), so that an ORDER BY after an aggregating RETURN sorts by
// them (RETURN m.name, count(*) ORDER BY m.lines); a WITH ends their scope.
Outcome<ResultSet> aggregate_rows_materialized(const CypherExecutor& ex, const ProjectionParts& clause,
                                               std::optional<std::uint64_t> group_limit, ResultSet input);

// The variables the items without an aggregate name: the variables each group keeps.
std::set<std::string> group_key_variables(const std::vector<ReturnItem>& items);

struct FinalGroup {
  std::vector<Value> keys;
  std::vector<std::size_t> rows;
};

Outcome<ResultRow> aggregate_group_row(const CypherExecutor& ex, const std::vector<ReturnItem>& items,
                                       std::span<const std::size_t> key_positions, const std::vector<ResultRow>& rows,
                                       const FinalGroup& group, const std::set<std::string>& key_variables);

}  // namespace tessel::graph::languages::cypher::executor::aggregation
