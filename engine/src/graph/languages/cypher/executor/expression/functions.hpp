#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The hand-off of scalar function calls. Bodies receive the call's argument expressions and the row, so that
// a body may look at a variable's binding (keys(n), nodes(p)) before or instead of evaluating it, and may leave
// arguments it does not need unevaluated (coalesce, pi).
namespace tessel::graph::languages::cypher::executor::expression {

// One call as its body sees it. `name` is the lower-case name as called, so that an alias's errors name the
// alias (toupper and touppercase share a body).
struct ScalarCall {
  const CypherExecutor& ex;
  std::string_view name;
  std::span<const Expression> args;
  const ResultRow& row;
};

using ScalarFunctionBody = EvalResult (*)(const ScalarCall& call);

struct ScalarFunction {
  std::string_view name;  // lower case
  ScalarFunctionBody body;
};

// The functions of one family, sorted by name.
using ScalarFunctionFamily = std::span<const ScalarFunction>;

// The families a statement may call, in the order that decides which family answers a name two of them claim.
// The engine's library supplies the table; a statement without one knows no scalar function.
struct ScalarFunctionTable {
  std::span<const ScalarFunctionFamily> families;

  ScalarFunctionBody find(std::string_view lowered_name) const noexcept;
};

// The body a call of `name` reaches, found as a call by name finds it, for an operator that calls the same
// function row after row; none when the statement knows no function of that name (the call by name then
// reports it). `lowered_name` is the name the body is to be handed.
struct ResolvedScalarFunction {
  std::string lowered_name;
  ScalarFunctionBody body = nullptr;
};
std::optional<ResolvedScalarFunction> resolve_scalar_function(const CypherExecutor& ex, std::string_view name);

// A call by name, matched after lower-casing; a name no family claims is "Unknown function: {name}" with the name
// in lower case.
EvalResult dispatch_function_call(const CypherExecutor& ex, std::string_view name, std::span<const Expression> args,
                                  const ResultRow& row);

}  // namespace tessel::graph::languages::cypher::executor::expression
