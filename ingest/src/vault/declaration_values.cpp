/*
 * Words values and name lists for messages, through two stateless functions that share nothing:
 * one switches on a value's kind alone, the other builds one text.
 */
#include "vault/declaration_values.hpp"

namespace vantrel::ingest::vault {

using tessel::datatypes::ValueKind;

std::string value_kind_phrase(const tessel::datatypes::Value& value) {
  switch (value.kind()) {
    case ValueKind::Int64:
      return "an integer";
    case ValueKind::Float64:
      return "a float";
    case ValueKind::String:
      return "a string";
    case ValueKind::Boolean:
      return "a boolean";
    case ValueKind::Null:
      return "nothing";
    case ValueKind::List:
      return "a list";
    case ValueKind::Map:
      return "a mapping";
    default:
      return "that value";
  }
}

std::string join_texts(std::span<const std::string_view> names) {
  std::string out;
  for (std::string_view name : names) {
    // The separator waits until there is text, so a single name stands alone.
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

}  // namespace vantrel::ingest::vault
