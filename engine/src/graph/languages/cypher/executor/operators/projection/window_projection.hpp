#pragma once

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/step_projection.hpp"

// RETURN and WITH items that are window functions (`row_number() OVER (PARTITION BY ... ORDER BY ...)`,
// `sum(x) OVER (PARTITION BY ...)`): the rows keep their input order, each gets one value per item. A window
// aggregate gives every row of its partition the partition's one value; ORDER BY only ranks.
namespace tessel::graph::languages::cypher::executor::projection {

// `clause` is star-expanded already. Errors of ordinary items and of window aggregates fail the clause; a
// partition or order key that fails to evaluate reads as null.
Outcome<ResultSet> execute_window_projection(const CypherExecutor& ex, const ProjectionParts& clause, ResultSet input);

}  // namespace tessel::graph::languages::cypher::executor::projection
