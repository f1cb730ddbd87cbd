/*
 * Types the text of one unquoted scalar by trying the narrowest reading first: fixed words, then
 * integer, float and date, with String for whatever is left. The number helpers answer none rather
 * than fail, so a refusal just hands the same text to the next attempt. No state is kept between
 * calls.
 */
#include "docs/yaml_scalars.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "datatypes/civil_date.hpp"

namespace vantrel::ingest::docs {
namespace {

using tessel::datatypes::Value;

// False for an empty text, so a lone "-" or "+" is not taken for a number.
bool all_of_chars(std::string_view text, std::string_view allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

std::optional<Value> integer_scalar(std::string_view text) {
  for (const auto& [prefix, base] : {std::pair<std::string_view, int>{"0x", 16}, {"0o", 8}}) {
    if (!text.starts_with(prefix) || text.size() == prefix.size()) continue;
    std::int64_t value = 0;
    const char* first = text.data() + prefix.size();
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value, base);
    // "0x1F" gives 31 and "0o17" gives 15. A value too large for 64 bits ends as a String, since
    // float_scalar admits neither 'x' nor 'o'.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return Value::int64(value);
  }
  std::string_view digits = text;
  // std::from_chars accepts a leading '-' but no '+'.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  const bool negative = digits.starts_with('-');
  if (!all_of_chars(negative ? digits.substr(1) : digits, "0123456789")) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // 9223372036854775808 is one past the int64 maximum, so it is refused here and float_scalar
  // reads it as a Float64.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return Value::int64(value);
}

std::optional<Value> float_scalar(std::string_view text) {
  // Digits with one '.' or an exponent; words such as "inf" or "nan" stay texts.
  if (!all_of_chars(text, "0123456789+-.eE") || text.find_first_of("0123456789") == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be consumed: "2024-01-15" passes the character check, but parsing stops
  // after 2024, which leaves it for the date branch. "1e400" is out of range and stays a String.
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
  return Value::float64(value);
}

}  // namespace

Value plain_scalar(std::string_view text, DateScalars dates) {
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") return Value::null();
  if (text == "true" || text == "True" || text == "TRUE") return Value::boolean(true);
  if (text == "false" || text == "False" || text == "FALSE") return Value::boolean(false);
  // Integers go first because float_scalar would also accept "42".
  if (auto integer = integer_scalar(text)) return *integer;
  if (auto number = float_scalar(text)) return *number;
  // The length test comes first and keeps the indexes 4 and 7 in range.
  if (dates == DateScalars::Dates && text.size() == 10 && text[4] == '-' && text[7] == '-') {
    if (auto date = tessel::datatypes::parse_date_dashed(text)) return Value::date(*date);
  }
  return Value::string(std::string(text));
}

}  // namespace vantrel::ingest::docs
