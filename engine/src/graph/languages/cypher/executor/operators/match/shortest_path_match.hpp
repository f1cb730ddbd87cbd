#pragma once

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/step_match.hpp"

// MATCH p = shortestPath(...) and allShortestPaths(...): per incoming row, every (start, end) pair of nodes the
// two end patterns admit (bound ends stand for themselves), and per pair its shortest walks, each one row with
// the ends, the relationship variable and the path bound. A search stopped by the deadline or the cancel flag
// fails the statement; it never reads as "no path".
namespace tessel::graph::languages::cypher::statement {

executor::Outcome<executor::ResultSet> execute_shortest_path_match(const executor::CypherExecutor& ex,
                                                                   const MatchParts& clause,
                                                                   const PathAssignment& assignment,
                                                                   executor::ResultSet input,
                                                                   executor::expression::StepWhere where);

}  // namespace tessel::graph::languages::cypher::statement
