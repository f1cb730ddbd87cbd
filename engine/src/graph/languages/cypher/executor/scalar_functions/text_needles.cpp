/*
 * Tests whether a text contains, or starts with, at least one of several needles. The public
 * bodies only choose the test and the error message; match_any evaluates the subject, works out
 * where the needles come from and stops at the first match. A Null subject gives Null before a
 * needle is evaluated, and a call without needles gives false.
 */
#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/list_args.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_bodies.hpp"

// text_contains_any and text_starts_with_any: one needle rule, two tests.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using NeedleTest = bool (*)(std::string_view text, std::string_view needle);

// An empty needle is found at position 0 of any text, so it matches under both tests.
bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }
bool starts_with(std::string_view text, std::string_view needle) { return text.starts_with(needle); }

// Items that are not Strings are skipped rather than refused, so a list of numbers alone gives
// false.
bool any_string_matches(const Value::List& items, std::string_view text, NeedleTest test) {
  for (const Value& item : items)
    if (item.is(ValueKind::String) && test(text, item.as_string())) return true;
  return false;
}

// A single needle argument may be a list, or a text holding a list literal; several needle arguments are each
// a needle of their own, evaluated only until one matches.
EvalResult match_any(const ScalarCall& call, NeedleTest test, std::string_view count_message) {
  if (call.args.empty()) return fail(std::string(count_message));
  auto subject = text_argument(call, 0);
  if (!subject || subject->is_null()) return subject;
  const std::string& text = subject->as_string();
  if (call.args.size() == 1) return Value::boolean(false);
  if (call.args.size() == 2) {
    auto needles = argument(call, 1);
    if (!needles) return needles;
    if (needles->is(ValueKind::List)) return Value::boolean(any_string_matches(needles->as_list(), text, test));
    if (!needles->is(ValueKind::String)) return Value::boolean(false);
    const std::string& needle = needles->as_string();
    // The size test runs first because front and back need a non-empty text. A needle in brackets
    // is read as a list here, so its brackets are not searched for as characters.
    if (needle.size() >= 2 && needle.front() == '[' && needle.back() == ']')
      return Value::boolean(any_string_matches(parse_list_literal_text(*needles), text, test));
    return Value::boolean(test(text, needle));
  }
  for (std::size_t i = 1; i < call.args.size(); ++i) {
    auto needle = argument(call, i);
    if (!needle) return needle;
    // With two or more needles a text such as [a] is matched as written, brackets included; the
    // list forms are read only for a single needle.
    if (needle->is(ValueKind::String) && test(text, needle->as_string())) return Value::boolean(true);
  }
  return Value::boolean(false);
}

}  // namespace

EvalResult text_contains_any_body(const ScalarCall& call) {
  return match_any(call, contains, "text_contains_any() requires at least 1 argument");
}

EvalResult text_starts_with_any_body(const ScalarCall& call) {
  return match_any(call, starts_with, "text_starts_with_any() requires at least 1 argument");
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
