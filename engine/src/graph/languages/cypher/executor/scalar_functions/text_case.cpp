/*
 * Upper-casing, lower-casing and string conversion of one value, as bodies of scalar functions.
 * The two case functions share one path and differ only in the mapping they pass as a function
 * pointer; the string conversion hands its value to to_string_text. A failed evaluation of the
 * argument is passed on as the call's result.
 */
#include <string>

#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_to_string.hpp"
#include "text/unicode_text.hpp"

// toUpper, toLower and toString read only their first argument and never evaluate the others.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using CaseMapping = void (*)(std::string& out, std::string_view text);

Status require_an_argument(const ScalarCall& call) {
  if (call.args.empty()) return fail(std::string(call.name) + "() requires at least one argument");
  return {};
}

// Only a String maps; any other kind, Null included, gives Null.
EvalResult map_case(const ScalarCall& call, CaseMapping mapping) {
  if (auto counted = require_an_argument(call); !counted) return fail(std::move(counted.error()));
  auto value = argument(call, 0);
  // One return serves two outcomes: a failed evaluation leaves as the error it is, and a value
  // such as the integer 5 leaves as Null.
  if (!value || !value->is(ValueKind::String)) return value ? Value::null() : value;
  const std::string& text = value->as_string();
  std::string mapped;
  // The input's byte count is only a starting size; the string still grows if the mapped text is
  // longer.
  mapped.reserve(text.size());
  mapping(mapped, text);
  return Value::string(std::move(mapped));
}

}  // namespace

EvalResult to_lower_body(const ScalarCall& call) { return map_case(call, text::append_lower_case); }

EvalResult to_upper_body(const ScalarCall& call) { return map_case(call, text::append_upper_case); }

EvalResult to_string_body(const ScalarCall& call) {
  if (auto counted = require_an_argument(call); !counted) return fail(std::move(counted.error()));
  auto value = argument(call, 0);
  if (!value) return value;
  return to_string_text(*value);
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
