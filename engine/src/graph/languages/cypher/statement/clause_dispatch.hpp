#pragma once

#include <string_view>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// Runs one plan step over the rows reaching it: a kept clause or a fused step. Steps this read path cannot run
// (writes, LOAD CSV past the head, fused steps without an operator) fail with a text that names them; none of
// them is ever skipped.
namespace tessel::graph::languages::cypher::statement {

inline constexpr std::string_view kMutationInReadMode = "Mutation clauses cannot be executed in read-only mode";

executor::Outcome<executor::ResultSet> execute_clause(const executor::CypherExecutor& ex, const PlanStep& clause,
                                                      executor::ResultSet input);

}  // namespace tessel::graph::languages::cypher::statement
