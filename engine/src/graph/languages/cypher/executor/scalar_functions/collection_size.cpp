/*
 * Measures a value by its kind, passing null through as null and turning a kind without a size
 * into an error that names the calling function.
 */
#include "graph/languages/cypher/executor/scalar_functions/collection_size.hpp"

#include <cstdint>
#include <string>

#include "text/utf8.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

EvalResult value_size(const Value& value, std::string_view function, std::string_view suffix) {
  switch (value.kind()) {
    // Counts characters rather than bytes, so "né" gives 2 although UTF-8 stores it in 3 bytes.
    case ValueKind::String: return Value::int64(static_cast<std::int64_t>(tessel::text::utf8_char_count(value.as_string())));
    case ValueKind::List: return Value::int64(static_cast<std::int64_t>(value.as_list().size()));
    case ValueKind::Map: return Value::int64(static_cast<std::int64_t>(value.as_map().size()));
    case ValueKind::Null: return Value::null();
    default:
      // The suffix follows the word "list" directly, so a non-empty one must bring its own leading
      // space.
      return fail(std::string(function) + " expects a list" + std::string(suffix) + ", got " +
                  std::string(datatypes::value_kind_name(value.kind())));
  }
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
