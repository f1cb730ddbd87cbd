/*
 * Reads decorator and argument texts by scanning characters, with closing_quote as the shared
 * step: first_string_literal cuts a literal with it, and argument_end jumps over strings so that
 * commas and brackets inside them do not count. The string views handed back point into the
 * caller's text, which must outlive them.
 */
#include "builder/routes/route_text.hpp"

#include <cstdint>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::routes {

std::optional<std::string_view> first_string_literal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  if (i == text.size() || (text[i] != '"' && text[i] != '\'')) return std::nullopt;
  const std::size_t close = closing_quote(text, i);
  if (close == text.size()) return std::nullopt;
  return text.substr(i + 1, close - i - 1);
}

std::size_t closing_quote(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // When a backslash is the last character, this moves past the end, the loop stops and the
      // string counts as not closed.
      ++i;  // steps over the escaped character, if any
    } else if (text[i] == text[open]) {
      return i;
    }
  }
  return text.size();
}

// From index 8 of `methods=['GET', 'POST'], name='x'`, the comma between the two methods is at
// depth 1 and is passed over; the one after "]" is at depth 0 and is returned.
std::size_t argument_end(std::string_view text, std::size_t start) {
  std::int64_t depth = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    switch (text[i]) {
      case '"':
      case '\'':
        // An unclosed string puts i at the text's length, so the scan ends there.
        i = closing_quote(text, i);
        break;
      case '(':
      case '[':
      case '{':
        ++depth;
        break;
      case ')':
      case ']':
      case '}':
        --depth;
        break;
      case ',':
        if (depth == 0) return i;
        break;
      default:
        break;
    }
  }
  return text.size();
}

std::optional<DecoratorCall> decorator_call(std::string_view decorator) {
  const std::size_t open = decorator.find('(');
  const std::size_t close = decorator.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  const std::string_view name = trim_unicode_space(decorator.substr(0, open));
  DecoratorCall call;
  call.arguments = decorator.substr(open + 1, close - open - 1);
  const std::size_t last_dot = name.rfind('.');
  if (last_dot == std::string_view::npos) {
    call.method = ascii_lower(name);
    return call;
  }
  call.method = ascii_lower(name.substr(last_dot + 1));
  // For "api.router.get" the dot before the last one is at 3, giving receiver "router" and method
  // "get". A name that starts with its only dot skips the search, since last_dot - 1 would wrap
  // around.
  const std::size_t before = last_dot == 0 ? std::string_view::npos : name.rfind('.', last_dot - 1);
  const std::size_t receiver_start = before == std::string_view::npos ? 0 : before + 1;
  call.receiver = ascii_lower(name.substr(receiver_start, last_dot - receiver_start));
  return call;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace vantrel::ingest::routes
