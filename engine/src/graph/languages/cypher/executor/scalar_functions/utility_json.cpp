#include <nlohmann/json.hpp>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/scalar_functions/utility_bodies.hpp"
#include "param/query_params.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

// Text that is not one JSON document gives Null rather than an error, so that a statement can sort valid
// documents from invalid ones with a WHERE.
EvalResult parse_json_body(const expression::ScalarCall& call) {
  // from_json is an alias: its arity error names parse_json.
  if (call.args.size() != 1) return fail("parse_json() requires exactly 1 argument");
  auto text = expression::evaluate_expression(call.ex, call.args[0], call.row);
  if (!text) return text;
  if (!text->is(ValueKind::String)) return Value::null();
  const nlohmann::json document = nlohmann::json::parse(text->as_string(), nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return Value::null();
  return param::value_from_json(document);
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
