#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/step_projection.hpp"

// RETURN: the rows reaching the clause become the statement's result rows, by aggregation or by plain
// projection, with `*` expanded and DISTINCT and HAVING applied.
namespace tessel::graph::languages::cypher::executor::projection {

// `group_limit`: the step's cap on the groups an aggregating projection makes (see PlanStep::group_limit).
// `carried_names`: names whose old projected values later clauses (an ORDER BY after the RETURN) still need.
// `label` names the clause in a byte-bound error.
// `clause`: a RETURN clause or a fused step's projection, read as its parts.
Outcome<ResultSet> execute_return(const CypherExecutor& ex, const ProjectionParts& clause,
                                  std::optional<std::uint64_t> group_limit, ResultSet input,
                                  const std::vector<std::string>& carried_names,
                                  std::string_view label = "Return");

}  // namespace tessel::graph::languages::cypher::executor::projection
