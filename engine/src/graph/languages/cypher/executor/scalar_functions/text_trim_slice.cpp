/*
 * Trims white space from a text and takes its left, right or middle part. The trim functions share
 * one helper that is told which sides to cut, and left and right share the reading of their
 * arguments. Slices convert character counts to byte offsets before cutting, so a cut does not
 * fall inside a multi-byte character. Null texts and counts that are not integers give Null, while
 * a wrong number of arguments is an error.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/scalar_functions/text_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_bodies.hpp"
#include "text/unicode_text.hpp"
#include "text/utf8.hpp"

// Trimming by the White_Space property and slicing by character positions.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// Names the side to cut, so Leading leaves the end of the text alone and Trailing its start.
enum class TrimSides { Both, Leading, Trailing };

// The result is a view into the given text, so it must be copied before that text goes away, as
// trim_with does.
std::string_view trim_white_space(std::string_view text, TrimSides sides) {
  if (sides != TrimSides::Trailing) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      const text::Utf8Char c = text::utf8_char_at(text, pos);
      if (!text::is_unicode_white_space(c.scalar)) break;
      pos += c.length;
    }
    text.remove_prefix(pos);
  }
  if (sides != TrimSides::Leading) {
    // Walk forward so that multi-byte characters are read whole; the end is after the last non-space one.
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
      const text::Utf8Char c = text::utf8_char_at(text, pos);
      pos += c.length;
      if (!text::is_unicode_white_space(c.scalar)) end = pos;
    }
    // A text of white space alone leaves end at 0 and becomes empty.
    text = text.substr(0, end);
  }
  return text;
}

EvalResult trim_with(const ScalarCall& call, TrimSides sides, std::string_view count_message) {
  if (auto counted = require_argument_count(call, 1, 1, count_message); !counted)
    return fail(std::move(counted.error()));
  auto value = text_argument(call, 0);
  if (!value || value->is_null()) return value;
  return Value::string(std::string(trim_white_space(value->as_string(), sides)));
}

// The two arguments of left and right; none when the text is Null or the count is not an Int64.
struct TextAndCount {
  // The text is owned here because the value it was read from ends with read_text_and_count.
  std::string text;
  std::int64_t count;
};

// There are three outcomes: an error, an empty optional that the callers turn into Null, and the
// pair. Callers must therefore test both the Outcome and the optional inside it.
Outcome<std::optional<TextAndCount>> read_text_and_count(const ScalarCall& call, std::string_view count_message) {
  if (auto counted = require_argument_count(call, 2, 2, count_message); !counted)
    return fail(std::move(counted.error()));
  auto text = text_argument(call, 0);
  if (!text) return fail(std::move(text.error()));
  auto n = argument(call, 1);
  if (!n) return fail(std::move(n.error()));
  const auto count = int64_of(*n);
  // Both arguments have been evaluated by now, so a failing count is reported even for a Null
  // text.
  if (text->is_null() || !count) return std::nullopt;
  return TextAndCount{std::move(text->as_string()), *count};
}

}  // namespace

EvalResult trim_body(const ScalarCall& call) {
  return trim_with(call, TrimSides::Both, "trim() requires 1 argument: string");
}

EvalResult ltrim_body(const ScalarCall& call) {
  return trim_with(call, TrimSides::Leading, "ltrim() requires 1 argument: string");
}

EvalResult rtrim_body(const ScalarCall& call) {
  return trim_with(call, TrimSides::Trailing, "rtrim() requires 1 argument: string");
}

EvalResult left_body(const ScalarCall& call) {
  auto read = read_text_and_count(call, "left() requires 2 arguments: string, length");
  if (!read) return fail(std::move(read.error()));
  if (!*read) return Value::null();
  const auto& [s, count] = **read;
  // A negative count keeps the whole text.
  if (count < 0) return Value::string(s);
  return Value::string(s.substr(0, text::utf8_offset_of(s, static_cast<std::size_t>(count))));
}

EvalResult right_body(const ScalarCall& call) {
  auto read = read_text_and_count(call, "right() requires 2 arguments: string, length");
  if (!read) return fail(std::move(read.error()));
  if (!*read) return Value::null();
  const auto& [s, count] = **read;
  const auto chars = static_cast<std::int64_t>(tessel::text::utf8_char_count(s));
  // Returning here keeps chars - count at 1 or more below, so the cast to an unsigned size cannot
  // wrap. Negative counts keep the whole text, as in left.
  if (count < 0 || count >= chars) return Value::string(s);
  // The count is turned into characters to skip: the last 2 of "hello" means skipping 5 - 2 = 3,
  // which leaves "lo".
  return Value::string(s.substr(text::utf8_offset_of(s, static_cast<std::size_t>(chars - count))));
}

EvalResult substring_body(const ScalarCall& call) {
  if (auto counted =
          require_argument_count(call, 2, 3, "substring() requires 2-3 arguments: string, start [, length]");
      !counted)
    return fail(std::move(counted.error()));
  auto text = text_argument(call, 0);
  if (!text) return text;
  auto start = argument(call, 1);
  if (!start) return start;
  EvalResult length = Value::null();
  if (call.args.size() == 3) {
    length = argument(call, 2);
    if (!length) return length;
  }
  const auto first = int64_of(*start);
  // A missing length means no limit. Presence is judged by the argument count because a length
  // given as Null must make the result Null instead.
  const auto taken = call.args.size() == 3 ? int64_of(*length) : std::optional<std::int64_t>(INT64_MAX);
  if (text->is_null() || !first || !taken) return Value::null();
  const std::string& s = text->as_string();
  // A negative start is moved to 0 without shortening the length, so substring("hello", -2, 3)
  // gives "hel".
  const std::size_t begin = text::utf8_offset_of(s, static_cast<std::size_t>(std::max<std::int64_t>(*first, 0)));
  const std::string_view rest = std::string_view(s).substr(begin);
  const auto kept = static_cast<std::size_t>(std::max<std::int64_t>(*taken, 0));
  // The length is counted from the start of the remaining text: "hello" from 1 for 3 leaves "ello"
  // and then keeps "ell". A negative length was raised to 0 and gives the empty text.
  return Value::string(std::string(rest.substr(0, text::utf8_offset_of(rest, kept))));
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
