#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// Graph algorithms walk the graph with traversal code of their own and see no row filter, so under FOR
// VALID_TIME AS OF they run on the statement's valid slice instead: a copy of what is valid at the instant,
// built by the statement's first algorithm call and kept for the rest of it. Their node answers are slice
// nodes and are mapped back to the statement's graph.
namespace tessel::graph::languages::cypher::statement {

inline constexpr std::string_view kRangeSliceText = "a valid-time range cannot route a procedure to the valid slice";

// Whether the procedure (lower case, no prefix) is a graph algorithm and the statement runs with a row filter.
bool routes_to_valid_slice(const executor::CypherExecutor& ex, std::string_view lookup);

// Runs the procedure through `run` on an executor over the statement's valid slice, and maps the yielded
// node bindings (the names `items` yields) back to the statement's graph; input rows pass unchanged. `name`
// is the procedure's name as the messages show it.
using SliceProcedureRun = std::function<executor::Outcome<executor::ResultSet>(const executor::CypherExecutor&)>;
executor::Outcome<executor::ResultSet> run_on_valid_slice(const executor::CypherExecutor& ex, std::string_view name,
                                                          const std::vector<YieldItem>& items,
                                                          const SliceProcedureRun& run);

}  // namespace tessel::graph::languages::cypher::statement
