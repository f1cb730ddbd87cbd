#include "http/json_debug_form.hpp"

#include <cstdio>

namespace tessel::mcp::http {
namespace {

// Double quotes around the text; quote, backslash, NUL, tab, line feed and carriage return escaped with a
// backslash, other control characters as \u{hex}.
std::string quoted_literal(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string number_text(const nlohmann::json& value) {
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
      for (std::size_t i = 0; i < value.size(); ++i) out += (i == 0 ? "" : ", ") + json_debug_form(value[i]);
      return out + "]";
    }
    case nlohmann::json::value_t::object: {
      std::string out = "Object {";
      bool first = true;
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
