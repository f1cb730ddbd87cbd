#pragma once

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "datatypes/value.hpp"
#include "datatypes/value_text.hpp"

// A property of a number, a boolean, a list or a plain text has no meaning: asking for one is a type error
// rather than an answer that reads as a value. The rule is shared by the evaluation of a row and by the check
// that refuses such a read before any row, when the value is written in the statement itself.
namespace tessel::graph::languages::cypher::semantic {

inline bool kind_without_properties(datatypes::ValueKind kind) {
  return kind == datatypes::ValueKind::Int64 || kind == datatypes::ValueKind::Float64 ||
         kind == datatypes::ValueKind::Boolean || kind == datatypes::ValueKind::List;
}

// The text after its leading Unicode white space.
inline std::string_view without_leading_white_space(std::string_view text) {
  const auto length =
      static_cast<std::int32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
  std::int32_t at = 0;
  while (at < length) {
    std::int32_t next = at;
    UChar32 c = 0;
    U8_NEXT(text.data(), next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    at = next;
  }
  return text.substr(static_cast<std::size_t>(at));
}

// Whether a value bound by a projection has no property to read: one of the kinds above, or a text that is not
// written as a map (a text that is reads as that map).
inline bool projected_value_without_properties(const datatypes::Value& value) {
  if (value.is(datatypes::ValueKind::String)) return !without_leading_white_space(value.as_string()).starts_with('{');
  return kind_without_properties(value.kind());
}

inline std::string no_properties_error(const datatypes::Value& value, std::string_view key) {
  return "Type mismatch: cannot read property '" + std::string(key) + "' from " + datatypes::value_debug(value) +
         ": properties are read from nodes, relationships, maps, points and temporal values";
}

}  // namespace tessel::graph::languages::cypher::semantic
