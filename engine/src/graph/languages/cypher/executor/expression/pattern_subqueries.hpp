#pragma once

#include "graph/languages/cypher/executor/expression/evaluate.hpp"

// The expressions that run a graph pattern for one row: pattern predicates (`(f)<-[:CALLS]-()`, EXISTS),
// COUNT subqueries (and size() of a pattern, which the parser writes as one) and pattern comprehensions. The
// matching is the statement's `RowPatterns` service; these read its answer as a truth, a count or a list.
namespace tessel::graph::languages::cypher::executor::expression {

Outcome<Truth> pattern_exists(const CypherExecutor& ex, const pred::Exists& exists, const ResultRow& row);

EvalResult count_subquery_value(const CypherExecutor& ex, const expr::CountSubquery& count, const ResultRow& row);

EvalResult pattern_comprehension_value(const CypherExecutor& ex, const expr::PatternComprehension& comprehension,
                                       const ResultRow& row);

}  // namespace tessel::graph::languages::cypher::executor::expression
