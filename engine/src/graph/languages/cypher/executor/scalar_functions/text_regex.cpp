#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/regex_cache.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_bodies.hpp"
#include "text/unicode_text.hpp"

// text_match_regex: an unanchored search through the statement's patterns and the engine's cache.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

constexpr std::string_view kFlagLetters = "imsxU";

// The extended syntax of the x flag, which the pattern compiler lacks: white space and "#" comments outside
// character classes are dropped; an escaped character and everything inside a class are kept as written.
std::string without_extended_syntax(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      out += c;
      out += pattern[++i];
      continue;
    }
    if (in_class) {
      if (c == ']') in_class = false;
      out += c;
      continue;
    }
    if (c == '[') {
      in_class = true;
      out += c;
      // A "]" right after the opening (or after "^") belongs to the class.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
    if (c == '#') {
      while (i + 1 < pattern.size() && pattern[i + 1] != '\n') ++i;
      continue;
    }
    out += c;
  }
  return out;
}

// The text handed to the compiler: with flags, an inline-flag group before the pattern.
std::string compiled_text(std::string_view pattern, const std::string* flags) {
  if (flags == nullptr) return std::string(pattern);
  std::string letters;
  bool extended = false;
  for (const char flag : *flags) {
    if (flag == 'x') extended = true;
    else letters += flag;
  }
  const std::string body = extended ? without_extended_syntax(pattern) : std::string(pattern);
  if (letters.empty() && extended) return body;
  return "(?" + letters + ")" + body;
}

}  // namespace

EvalResult text_match_regex_body(const ScalarCall& call) {
  if (auto counted =
          require_argument_count(call, 2, 3, "text_match_regex() requires 2 or 3 args: (text, pattern[, flags])");
      !counted)
    return fail(std::move(counted.error()));
  auto text = argument(call, 0);
  if (!text) return text;
  auto pattern = argument(call, 1);
  if (!pattern) return pattern;
  EvalResult flags_value = Value::null();
  if (call.args.size() == 3) {
    flags_value = argument(call, 2);
    if (!flags_value) return flags_value;
    if (!flags_value->is_null() && !flags_value->is(ValueKind::String))
      return fail("text_match_regex() flags must be a string");
  }
  if (text->is_null()) return Value::null();
  if (text->is(ValueKind::String) && pattern->is_null()) return Value::null();
  if (!text->is(ValueKind::String) || !pattern->is(ValueKind::String))
    return fail("text_match_regex() expects (string, string[, string])");
  const std::string* flags = flags_value->is(ValueKind::String) ? &flags_value->as_string() : nullptr;
  if (flags != nullptr) {
    // The offending flag is quoted whole, even when it is a character of several bytes.
    for (std::size_t pos = 0; pos < flags->size();) {
      const std::size_t length = text::utf8_char_at(*flags, pos).length;
      if (length != 1 || kFlagLetters.find((*flags)[pos]) == std::string_view::npos)
        return fail("text_match_regex() unknown flag '" + flags->substr(pos, length) + "'; valid: i, m, s, x, U");
      pos += length;
    }
  }
  // Other compilers refuse the empty group "(?)" that an empty flags text makes; this one accepts it, so it is
  // refused here to keep the call's answer the same whichever compiler serves it.
  if (flags != nullptr && flags->empty()) return fail("text_match_regex() invalid pattern: empty flag group (?)");
  auto found = expression::regex_search(call.ex.patterns.get(), compiled_text(pattern->as_string(), flags),
                                       text->as_string());
  if (!found) return fail("text_match_regex() invalid pattern: " + found.error());
  return Value::boolean(*found);
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
