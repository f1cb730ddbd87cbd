#pragma once

#include <optional>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/operators/step_range_run.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// A statement that opens with a CALL of a graph algorithm, whose rows are consumed by what follows: the
// algorithm's arrays are held once and its rows are made a slice at a time. Each slice runs through the plain
// WITH and WHERE clauses right after the CALL, and what survives goes on to a streaming aggregate, to the best
// k rows of a RETURN ... ORDER BY ... LIMIT, or, for any other next clause, into the rows that clause is handed.
// So a RETURN count(*), a top-k ranking or a filter keeping few rows holds the arrays, one slice and what it
// keeps, never a row per node.
namespace tessel::graph::languages::cypher::statement {

// Runs the CALL and the clauses it feeds and marks them consumed; none when the shape does not apply (another
// procedure, a work budget, nothing after the CALL that takes its rows as a stream), and then nothing has run.
// `run` runs the clauses each slice goes through.
std::optional<executor::Outcome<executor::ResultSet>> try_streamed_call(const executor::CypherExecutor& ex,
                                                                        const std::vector<PlanStep>& clauses,
                                                                        std::vector<bool>& consumed,
                                                                        StepRangeRun run);

}  // namespace tessel::graph::languages::cypher::statement
