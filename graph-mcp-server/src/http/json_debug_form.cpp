/*
 * Renders a JSON value as text that names its type, by one recursive switch in which arrays and
 * objects call it again for their elements. Strings and object keys share one quoting helper.
 */
#include "http/json_debug_form.hpp"

#include "text/debug_quote.hpp"

namespace tessel::mcp::http {
namespace {

std::string quoted_literal(const std::string& raw) {
  std::string out;
  tessel::text::append_debug_quoted(out, raw);
  return out;
}

std::string number_text(const nlohmann::json& value) {
  // 8080.5 and 1e+20 already show that they are floats and are left as dumped.
  std::string text = value.dump();
  // A float that holds a whole number keeps its fraction, as a float's diagnostic form does.
  if (value.is_number_float() && text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string json_debug_form(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "Null";
    case nlohmann::json::value_t::boolean: return std::string("Bool(") + (value.get<bool>() ? "true" : "false") + ")";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "Number(" + number_text(value) + ")";
    case nlohmann::json::value_t::string: return "String(" + quoted_literal(value.get<std::string>()) + ")";
    case nlohmann::json::value_t::array: {
      std::string out = "Array [";
      // The list [1, "a"] gives `Array [Number(1), String("a")]`, and an empty one gives `Array
      // []`.
      for (std::size_t i = 0; i < value.size(); ++i) out += (i == 0 ? "" : ", ") + json_debug_form(value[i]);
      return out + "]";
    }
    case nlohmann::json::value_t::object: {
      std::string out = "Object {";
      bool first = true;
      // The default JSON object type iterates in key order, so the text does not depend on the
      // order in the manifest.
      for (const auto& [key, item] : value.items()) {
        out += (first ? "" : ", ") + quoted_literal(key) + ": " + json_debug_form(item);
        first = false;
      }
      return out + "}";
    }
    default: return "Null";
  }
}

}  // namespace tessel::mcp::http
