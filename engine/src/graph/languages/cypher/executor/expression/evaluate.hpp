#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/executor/expression/truth_connectives.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The one entry point through which the engine obtains the value of an expression for one row. Semantics
// prefer Null to errors: unbound names, missing keys, positions outside a list and kinds an operator does
// not combine give Null; errors are texts passed upward unchanged.
namespace tessel::graph::languages::cypher::executor::expression {

EvalResult evaluate_expression(const CypherExecutor& ex, const Expression& e, const ResultRow& row);

Outcome<Truth> evaluate_predicate(const CypherExecutor& ex, const Predicate& p, const ResultRow& row);

// A slice bound made absolute: negative counts from the end once, then clamped into 0..length.
std::int64_t slice_bound_position(std::int64_t bound, std::int64_t length);
// Copies of the elements start (inclusive) to end (exclusive) after `slice_bound_position`.
Value::List slice_items(const Value::List& items, std::optional<std::int64_t> start, std::optional<std::int64_t> end);

// After a RETURN or WITH projected its items: each aggregate item stored under an alias is also stored under
// its expression's text, so later references to the aggregate (ORDER BY count(*), HAVING) find it.
void alias_values_under_expression_text(std::vector<ResultRow>& rows, const std::vector<ReturnItem>& items);

}  // namespace tessel::graph::languages::cypher::executor::expression
