#pragma once

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/expression/truth_connectives.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/where_test.hpp"

// The truth of a step's WHERE test for one row: the connectives as the written condition's, a prepared
// membership test by one lookup of its needle in the set the plan holds, a written leaf by the general
// evaluator.
namespace tessel::graph::languages::cypher::executor::expression {

Outcome<Truth> evaluate_where_test(const CypherExecutor& ex, const WhereTest& test, const ResultRow& row);

}  // namespace tessel::graph::languages::cypher::executor::expression
