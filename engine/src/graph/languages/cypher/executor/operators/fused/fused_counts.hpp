#pragma once

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The operators of the fused count clauses: each answers from what the graph already counts (nodes, type
// index sizes, relationship-type counts, one node's adjacency) and gives the rows of the MATCH ... RETURN
// count(...) it replaced.
namespace tessel::graph::languages::cypher::statement {

// One row with one column: what every fused single-count clause returns.
executor::ResultSet single_value_result(const std::string& alias, datatypes::Value value);

executor::Outcome<executor::ResultSet> execute_fused_count(const executor::CypherExecutor& ex, const PlanStep& clause);

}  // namespace tessel::graph::languages::cypher::statement
