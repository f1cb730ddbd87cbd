#include "graph/languages/cypher/executor/expression/functions.hpp"

#include <algorithm>
#include <string>

#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

ScalarFunctionBody ScalarFunctionTable::find(std::string_view lowered_name) const noexcept {
  const auto it = std::lower_bound(functions.begin(), functions.end(), lowered_name,
                                   [](const ScalarFunction& f, std::string_view n) { return f.name < n; });
  if (it == functions.end() || it->name != lowered_name) return nullptr;
  return it->body;
}

EvalResult dispatch_function_call(const CypherExecutor& ex, std::string_view name, std::span<const Expression> args,
                                  const ResultRow& row) {
  std::string lowered(name);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  if (is_aggregate_function_name(lowered))
    return fail("Aggregate function '" + std::string(name) + "' cannot be used outside of RETURN/WITH");
  if (ex.functions != nullptr) {
    if (const ScalarFunctionBody body = ex.functions->find(lowered)) return body(ex, args, row);
  }
  return fail("Unknown function: " + std::string(name));
}

}  // namespace tessel::graph::languages::cypher::executor::expression
