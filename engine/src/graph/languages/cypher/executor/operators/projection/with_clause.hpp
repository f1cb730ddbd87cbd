#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/step_projection.hpp"

// WITH: the rows reaching the clause are projected as a RETURN would project them, then WITH's variables are
// rebound under their new names and its WHERE applied.
namespace tessel::graph::languages::cypher::executor::projection {

// `group_limit`: the step's cap on the groups an aggregating projection makes (see PlanStep::group_limit).
// `carried_names`: names whose bindings later clauses still need.
// `node_bindings_stand`: the caller knows that no clause after this one expands `*` (whose columns follow the
// order of a row's values and bindings), so a bare variable item bound to a node may stay a binding alone.
// `distinct_filter_names`: for a WITH DISTINCT, the names its WHERE reads that it does not output, as the planner
// decided them for the step (`PipelineDecisions`); the WHERE then filters each row before the duplicates go.
// `prepared_where`: the test the planner prepared for the WHERE; none when it runs as written.
// `clause`: a WITH clause or a step's projection, read as its parts; its condition is the WITH's WHERE.
Outcome<ResultSet> execute_with(const CypherExecutor& ex, const ProjectionParts& clause,
                                std::optional<std::uint64_t> group_limit, ResultSet input,
                                const std::vector<std::string>& carried_names, bool node_bindings_stand = false,
                                const std::vector<std::string>& distinct_filter_names = {},
                                const WhereTest* prepared_where = nullptr);

}  // namespace tessel::graph::languages::cypher::executor::projection
