#pragma once

#include <optional>

#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

class StatementPatterns;

// One comparison operator applied to two evaluated values: true, false or null (none). Only `=~` fails, on
// a pattern that does not compile; it finds its pattern among the statement's `patterns`, or compiles it for
// the one use when there are none.
Outcome<std::optional<bool>> evaluate_comparison(const Value& left, ComparisonOp op, const Value& right,
                                                 StatementPatterns* patterns);

}  // namespace tessel::graph::languages::cypher::executor::expression
