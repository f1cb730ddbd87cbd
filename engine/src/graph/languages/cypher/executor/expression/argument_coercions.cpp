/*
 * Converts values to integers, floats and strings under two policies, and measures the edit
 * distance of two texts. The coerce functions answer null for what they cannot convert, whereas
 * expect_integer_arg fails with an argument error and clamps floats that are out of range. Both
 * read integer text through the same strict parser, which accepts no surrounding spaces or
 * trailing characters.
 */
#include "graph/languages/cypher/executor/expression/argument_coercions.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/languages/cypher/value_to_string.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

// 2^63: the first float past the 64-bit integer range (and -2^63 its lowest member).
constexpr double kTwoPow63 = 9223372036854775808.0;

// An optional sign followed only by decimal digits, within the 64-bit range.
std::optional<std::int64_t> parse_decimal_integer(std::string_view text) {
  std::string_view digits = text;
  // from_chars reads a minus sign itself but no plus sign; "+-1" and "++1" are not integers.
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
    if (digits.starts_with('-')) return std::nullopt;
  }
  std::int64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  // Stopping short of the end rejects "42x". Empty text, a lone sign and 9223372036854775808, one
  // past the range, come back as errors.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The whole text read as a float: decimal or exponent forms, "inf", "infinity" and "nan" in any case, with an
// optional sign.
std::optional<double> parse_float_text(std::string_view text) {
  std::string_view body = text;
  if (body.starts_with('+')) {
    body.remove_prefix(1);
    if (body.starts_with('-')) return std::nullopt;
  }
  double value = 0;
  const char* end = body.data() + body.size();
  const auto [stop, error] = std::from_chars(body.data(), end, value);
  // "1e3" gives 1000, while "1e999" is reported as out of range and gives nothing rather than
  // infinity.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<std::int64_t> truncated_if_in_range(double x) {
  // The cast is undefined outside the range, so the test comes first. The bounds differ because
  // -2^63 is itself an int64 and 2^63 is not. NaN would slip through both comparisons, so isfinite
  // has to catch it.
  if (!std::isfinite(x) || x < -kTwoPow63 || x >= kTwoPow63) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(x));
}

std::int64_t saturating_truncation(double x) {
  // NaN compares false with both bounds and would reach the cast, so it is settled first. 1e300
  // gives the largest integer and -2.9 gives -2.
  if (std::isnan(x)) return 0;
  if (x >= kTwoPow63) return std::numeric_limits<std::int64_t>::max();
  if (x < -kTwoPow63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(x));
}

}  // namespace

Value coerce_to_integer(const Value& value) {
  switch (value.kind()) {
    case ValueKind::UniqueId: return Value::int64(static_cast<std::int64_t>(value.as_unique_id()));
    case ValueKind::Int64: return value;
    case ValueKind::Float64: {
      const auto n = truncated_if_in_range(value.as_float64());
      return n ? Value::int64(*n) : Value::null();
    }
    case ValueKind::Boolean: return Value::int64(value.as_boolean() ? 1 : 0);
    case ValueKind::String: {
      const std::string& text = value.as_string();
      // The integer reading goes first because a float would lose digits: "9007199254740993" would
      // turn into 9007199254740992. Text such as "3.7" falls through to the float reading and
      // gives 3; "inf" gives null.
      if (const auto n = parse_decimal_integer(text)) return Value::int64(*n);
      if (const auto x = parse_float_text(text)) {
        if (const auto n = truncated_if_in_range(*x)) return Value::int64(*n);
      }
      return Value::null();
    }
    default: return Value::null();
  }
}

Value coerce_to_float(const Value& value) {
  switch (value.kind()) {
    case ValueKind::UniqueId: return Value::float64(static_cast<double>(value.as_unique_id()));
    case ValueKind::Int64: return Value::float64(static_cast<double>(value.as_int64()));
    case ValueKind::Float64: return value;
    case ValueKind::String: {
      const auto x = parse_float_text(value.as_string());
      return x ? Value::float64(*x) : Value::null();
    }
    // Booleans end here as null, although coerce_to_integer turns them into 1 and 0.
    default: return Value::null();
  }
}

Value coerce_to_string(const Value& value) {
  // Null stays null instead of becoming a text.
  if (value.is(ValueKind::String) || value.is_null()) return value;
  return Value::string(value_to_string(value));
}

Outcome<std::int64_t> expect_integer_arg(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Int64: return value.as_int64();
    case ValueKind::Float64: return saturating_truncation(value.as_float64());
    case ValueKind::String: {
      // Stricter than coerce_to_integer: the string "3.7" is an error here, while the float 3.7
      // gives 3. Null and booleans are refused below.
      if (const auto n = parse_decimal_integer(value.as_string())) return *n;
      return argument_error("Cannot convert '" + value.as_string() + "' to integer");
    }
    default: return argument_error("Expected integer, got " + datatypes::value_debug(value));
  }
}

std::uint64_t edit_distance(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  std::vector<char32_t> left;
  std::vector<char32_t> right;
  text::utf8_decode(a, left);
  text::utf8_decode(b, right);
  // The distance is the same in both directions, so the swap only keeps the row short.
  if (left.size() < right.size()) std::swap(left, right);
  if (right.empty()) return left.size();
  // One row over the shorter text: row[j] is the distance between the prefix of `left` read so far and the
  // first j characters of `right`.
  std::vector<std::uint64_t> row(right.size() + 1);
  // Building the first j characters from an empty prefix takes j insertions.
  for (std::size_t j = 0; j <= right.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= left.size(); ++i) {
    // Holds the previous row's entry at j - 1, which the loop has already overwritten by the time
    // it is needed.
    std::uint64_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= right.size(); ++j) {
      const std::uint64_t above = row[j];
      const std::uint64_t substitution = diagonal + (left[i - 1] == right[j - 1] ? 0 : 1);
      // The three candidates are a deletion, an insertion and a substitution or match. For "ab"
      // and "b" the row goes from [0, 1] to [1, 1] and then [2, 1], so the distance is 1.
      row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
      diagonal = above;
    }
  }
  return row[right.size()];
}

}  // namespace tessel::graph::languages::cypher::executor::expression
