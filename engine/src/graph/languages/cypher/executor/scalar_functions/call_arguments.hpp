#pragma once

#include <cstddef>
#include <string>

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

// The name of a value's kind, as argument errors show it.
inline std::string kind_of(const datatypes::Value& value) { return std::string(datatypes::value_kind_name(value.kind())); }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
