#pragma once

#include <optional>

#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

// One comparison operator applied to two evaluated values: true, false or null (none). Only `=~` fails, on
// a pattern that does not compile.
Outcome<std::optional<bool>> evaluate_comparison(const Value& left, ComparisonOp op, const Value& right);

}  // namespace tessel::graph::languages::cypher::executor::expression
