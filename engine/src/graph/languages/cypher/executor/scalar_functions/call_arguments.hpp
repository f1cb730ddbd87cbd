#pragma once

#include <cstddef>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/functions.hpp"

// How a body reads its arguments: one at a time, when it needs them, so that bodies that stop early (coalesce,
// the needle tests) leave the rest unevaluated.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

using expression::ScalarCall;
using expression::ScalarFunction;

// The value of argument `index` (the caller has checked the count) against the call's row.
inline EvalResult argument(const ScalarCall& call, std::size_t index) {
  return expression::evaluate_expression(call.ex, call.args[index], call.row);
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
