/*
 * Converts property values between a stored and a written form by one of three rules held in a
 * variant: a text prefix, a label table or a regular expression. The factories build the variant,
 * and the two conversion functions test for the first two alternatives before taking the regular
 * expression with std::get, which would throw if another alternative were held. A value or text
 * that does not fit gives nullopt in both directions. Only a pattern that does not compile is
 * reported with an error text.
 */
#include "graph/dir_graph/value_codec.hpp"

#include <charconv>
#include <limits>

#include <re2/re2.h>

#include "text/ascii_case.hpp"
#include "text/float_text.hpp"
#include "text/regex_first_capture.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using datatypes::ValueKind;

// The value's kind has to match the stored type, with no numeric conversion: an Int64 under Float
// gives nullopt. Int alone takes two kinds, and a unique id is printed like an integer, so it
// reads back as Int64.
std::optional<std::string> stored_text(ValueCodec::StoredType type, const Value& value) {
  switch (type) {
    case ValueCodec::StoredType::Int:
      if (value.is(ValueKind::UniqueId)) return std::to_string(value.as_unique_id());
      if (value.is(ValueKind::Int64)) return std::to_string(value.as_int64());
      return std::nullopt;
    case ValueCodec::StoredType::Float:
      if (value.is(ValueKind::Float64)) return text::shortest_float(value.as_float64());
      return std::nullopt;
    case ValueCodec::StoredType::Str:
      if (value.is(ValueKind::String)) return value.as_string();
      return std::nullopt;
  }
  // Reached only by a value outside the enumerators.
  return std::nullopt;
}

// The number after an optional "+"; a "+" followed by "-" leaves nothing readable (an empty text).
std::string_view without_plus(std::string_view text) {
  // from_chars does not take a leading plus, so one is dropped here: "+5" becomes "5". For "+-5"
  // the empty result makes both number readers give up, where "-5" would have been read as a
  // number.
  if (!text.starts_with('+')) return text;
  text.remove_prefix(1);
  return text.starts_with('-') ? std::string_view() : text;
}

// Reads a whole text as a signed decimal integer: "007" gives 7, while " 7", "7a" and
// 9223372036854775808, one above the int64 maximum, give nullopt.
std::optional<Value> read_int(std::string_view text) {
  text = without_plus(text);
  const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
  // Also stops an empty text here, before its data pointer is used.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars succeeds on a leading number and stops at the first other character, so "12a" is
  // caught only by comparing the end pointer. An out-of-range number sets the error instead.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return Value::int64(number);
}

bool is_float_char(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
}

// Infinity and NaN are matched by name in any letter case before the character filter, which would
// reject their letters. The sign is kept for infinity and dropped for NaN.
std::optional<Value> read_float(std::string_view text) {
  text = without_plus(text);
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view unsigned_part = negative ? text.substr(1) : text;
  if (text::ascii_iequals(unsigned_part, "inf") || text::ascii_iequals(unsigned_part, "infinity")) {
    const double infinity = std::numeric_limits<double>::infinity();
    return Value::float64(negative ? -infinity : infinity);
  }
  if (text::ascii_iequals(unsigned_part, "nan")) return Value::float64(std::numeric_limits<double>::quiet_NaN());
  // Only decimal digits, a point and an exponent: from_chars would also take "nan(...)" and other forms.
  if (unsigned_part.empty() || unsigned_part.front() == '-' || unsigned_part.front() == '+') return std::nullopt;
  // The filter looks at characters, not at their order: "1.2.3" passes it and is refused below,
  // because from_chars stops at the second point.
  for (const char c : unsigned_part)
    if (!is_float_char(c)) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return Value::float64(number);
}

// RE2 reports a bad pattern through ok() and error(), so its own logging is turned off and the
// callers pass the text on. The shared pointer lets copies of a codec use one compiled pattern.
std::shared_ptr<const re2::RE2> compile(std::string_view pattern) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  return std::make_shared<const re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
}

}  // namespace

ValueCodec ValueCodec::prefix(std::string prefix, StoredType stored_type) {
  return ValueCodec(Prefix{std::move(prefix), stored_type});
}

ValueCodec ValueCodec::map(Table table) {
  Labels labels;
  // The reverse map has to be filled before the table is moved into the forward one.
  for (const auto& [value, label] : table) labels.stored.emplace(label, value);
  labels.shown = std::move(table);
  return ValueCodec(std::move(labels));
}

std::expected<ValueCodec, std::string> ValueCodec::regex(std::string_view match, std::string decode) {
  auto compiled = compile(match);
  if (!compiled->ok()) return std::unexpected(compiled->error());
  // The null encode pattern is what makes apply_value_codec decline until with_regex_encode sets
  // one.
  return ValueCodec(Regex{std::move(compiled), std::move(decode), nullptr, {}});
}

std::expected<ValueCodec, std::string> ValueCodec::with_regex_encode(std::string_view match, std::string replace) && {
  auto* regex = std::get_if<Regex>(&kind_);
  // Returned before compiling, so a bad pattern is not reported for a prefix or label codec.
  if (regex == nullptr) return std::move(*this);
  auto compiled = compile(match);
  if (!compiled->ok()) return std::unexpected(compiled->error());
  regex->encode_match = std::move(compiled);
  regex->encode_replace = std::move(replace);
  return std::move(*this);
}

// With prefix "Q" and stored type Int, the integer 42 is shown as "Q42", while the String "42"
// gives nullopt.
std::optional<Value> apply_value_codec(const ValueCodec& codec, const Value& value) {
  if (const auto* prefix = std::get_if<ValueCodec::Prefix>(&codec.kind_)) {
    auto text = stored_text(prefix->stored_type, value);
    if (!text) return std::nullopt;
    return Value::string(prefix->prefix + *text);
  }
  if (const auto* labels = std::get_if<ValueCodec::Labels>(&codec.kind_)) {
    auto found = labels->shown.find(value);
    if (found == labels->shown.end()) return std::nullopt;
    return Value::string(found->second);
  }
  const auto& regex = std::get<ValueCodec::Regex>(codec.kind_);
  if (regex.encode_match == nullptr || !value.is(ValueKind::String)) return std::nullopt;
  auto shown = text::regex_first_capture(*regex.encode_match, value.as_string(), regex.encode_replace);
  if (!shown) return std::nullopt;
  return Value::string(std::move(*shown));
}

std::optional<Value> read_value_codec(const ValueCodec& codec, std::string_view written) {
  if (const auto* prefix = std::get_if<ValueCodec::Prefix>(&codec.kind_)) {
    if (!written.starts_with(prefix->prefix)) return std::nullopt;
    // What follows the prefix may be empty: that is unreadable as Int or Float, but an empty
    // String under Str.
    const std::string_view rest = written.substr(prefix->prefix.size());
    switch (prefix->stored_type) {
      case ValueCodec::StoredType::Int:
        return read_int(rest);
      case ValueCodec::StoredType::Float:
        return read_float(rest);
      case ValueCodec::StoredType::Str:
        return Value::string(std::string(rest));
    }
    return std::nullopt;
  }
  if (const auto* labels = std::get_if<ValueCodec::Labels>(&codec.kind_)) {
    auto found = labels->stored.find(std::string(written));
    if (found == labels->stored.end()) return std::nullopt;
    return found->second;
  }
  const auto& regex = std::get<ValueCodec::Regex>(codec.kind_);
  // The result is a String even when the rewritten text consists of digits; no number is parsed
  // here.
  auto stored = text::regex_first_capture(*regex.match, written, regex.decode);
  if (!stored) return std::nullopt;
  return Value::string(std::move(*stored));
}

}  // namespace tessel::graph::dir_graph
