#pragma once

#include <span>
#include <string_view>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The hand-off of scalar function calls. Bodies receive the call's argument expressions and the row, so that
// a body may look at a variable's binding (keys(n), nodes(p)) before or instead of evaluating it.
namespace tessel::graph::languages::cypher::executor::expression {

using ScalarFunctionBody = EvalResult (*)(const CypherExecutor& ex, std::span<const Expression> args,
                                          const ResultRow& row);

struct ScalarFunction {
  std::string_view name;  // lower case
  ScalarFunctionBody body;
};

// The function bodies a statement may call, sorted by name. The engine's library of bodies supplies the
// table; a statement without one knows no scalar function.
struct ScalarFunctionTable {
  std::span<const ScalarFunction> functions;

  ScalarFunctionBody find(std::string_view lowered_name) const noexcept;
};

// A call by name, matched after lower-casing: aggregates are refused ("Aggregate function '{}' cannot be
// used outside of RETURN/WITH"), names without a body are "Unknown function: {}".
EvalResult dispatch_function_call(const CypherExecutor& ex, std::string_view name, std::span<const Expression> args,
                                  const ResultRow& row);

}  // namespace tessel::graph::languages::cypher::executor::expression
