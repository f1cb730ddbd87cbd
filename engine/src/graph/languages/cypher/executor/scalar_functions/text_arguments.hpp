#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "graph/languages/cypher/executor/expression/argument_coercions.hpp"
#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"

// The argument rules of the text family: a text argument is coerced (any value but Null becomes its display
// text), an integer parameter counts only as Int64, and search texts count only as String. A wrong kind makes
// the call Null rather than an error.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

// Argument `index` coerced to text: a String, or Null.
inline EvalResult text_argument(const ScalarCall& call, std::size_t index) {
  auto value = argument(call, index);
  if (!value) return value;
  return expression::coerce_to_string(*value);
}

// Fails with `message` unless the call has between `least` and `most` arguments.
inline Status require_argument_count(const ScalarCall& call, std::size_t least, std::size_t most,
                                     std::string_view message) {
  if (call.args.size() < least || call.args.size() > most) return fail(std::string(message));
  return {};
}

inline std::optional<std::int64_t> int64_of(const Value& value) {
  if (!value.is(ValueKind::Int64)) return std::nullopt;
  return value.as_int64();
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
