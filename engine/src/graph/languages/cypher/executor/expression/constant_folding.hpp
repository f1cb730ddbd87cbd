#pragma once

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

// Whether the expression depends neither on the row nor on chance: literals and parameters, operators over
// such, and calls over such of functions that are neither aggregates nor random.
bool is_constant_expression(const Expression& e);

// A copy in which every constant sub-expression is replaced by the literal it evaluates to against an empty
// row; a sub-expression whose evaluation fails stays as written. Never fails.
Expression fold_constants(const CypherExecutor& ex, const Expression& e);

}  // namespace tessel::graph::languages::cypher::executor::expression
