#pragma once

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/expression/value_operators.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

// A two-operand operator on evaluated operands. Joining strings or lists (+, ||) copies both sides into a new
// value whose size is known before it is built, so a value past the statement's byte bound is refused
// without being made; every other case is `apply_binary_operator`.
EvalResult apply_binary_within_budget(const CypherExecutor& ex, BinaryOperator op, const Value& left,
                                      const Value& right);

}  // namespace tessel::graph::languages::cypher::executor::expression
