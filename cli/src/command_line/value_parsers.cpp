#include "command_line/value_parsers.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include <nlohmann/json.hpp>

#include "text/ascii_case.hpp"

namespace vantrel::cli::command_line {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` (sign removed) is digits with an optional fraction and exponent, with at least one digit
// before or after the point: "5", "5.", ".5", "1e-3".
bool is_decimal_syntax(std::string_view text) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == exponent_start) return false;
  }
  return i == text.size();
}

// Reads text already known to be in decimal syntax, rounding to nearest; out-of-range magnitudes become an
// infinity or zero as the syntax implies. The C locale keeps the decimal point a ".".
double read_decimal(const std::string& text) {
  locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  const double value = strtod_l(text.c_str(), nullptr, c_locale);
  freelocale(c_locale);
  return value;
}

}  // namespace

bool timeout_in_range(double seconds) {
  return std::isfinite(seconds) && seconds > 0.0 && seconds <= kMaxTimeoutSeconds;
}

std::string timeout_range_message(double seconds) {
  return "timeout must be a positive, finite number of seconds (at most 1000000000), got " + plain_decimal(seconds);
}

std::expected<double, std::string> parse_timeout(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  double value;
  if (tessel::text::ascii_iequals(body, "inf") || tessel::text::ascii_iequals(body, "infinity")) {
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  } else if (tessel::text::ascii_iequals(body, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else if (is_decimal_syntax(body)) {
    value = read_decimal(std::string(text));
  } else {
    return std::unexpected("`" + std::string(text) + "` is not a number of seconds");
  }
  if (!timeout_in_range(value)) return std::unexpected(timeout_range_message(value));
  return value;
}

std::expected<std::uint64_t, std::string> parse_unsigned_decimal(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::unexpected(std::string("invalid digit found in string"));
  std::uint64_t value = 0;
  // Digits are read left to right and the first fault met decides the message, as a reader that stops at
  // the first bad character would report it.
  for (char c : digits) {
    if (!is_digit(c)) return std::unexpected(std::string("invalid digit found in string"));
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return std::unexpected(std::string("number too large to fit in target type"));
    }
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::string> check_unsigned_decimal(std::string_view text) {
  auto parsed = parse_unsigned_decimal(text);
  if (!parsed) return std::move(parsed.error());
  return std::nullopt;
}

std::optional<std::string> check_byte_ceiling(std::string_view text) {
  auto parsed = parse_unsigned_decimal(text);
  if (!parsed) return std::move(parsed.error());
  if (*parsed == 0) return std::string("the ceiling must be at least 1 byte");
  return std::nullopt;
}

std::string plain_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Fixed notation without a precision is the shortest text in that notation that reads back exactly.
  std::array<char, 400> buffer;
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  (void)error;  // 400 characters hold every finite double in fixed notation
  return std::string(buffer.data(), end);
}

std::optional<std::string> check_param_assignment(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::string("expected NAME=VALUE, found no `=`");
  if (equals == 0) return std::string("expected NAME=VALUE, found no parameter name before the `=`");
  return std::nullopt;
}

std::optional<std::string> check_params_object(std::string_view text) {
  try {
    if (!nlohmann::json::parse(text).is_object()) return std::string("expected a JSON object of parameter values");
  } catch (const nlohmann::json::exception& failure) {
    // The text after the library's "[json.exception.parse_error.101] " tag.
    const std::string_view what = failure.what();
    const std::size_t tag_end = what.find("] ");
    return "not valid JSON: " + std::string(tag_end == std::string_view::npos ? what : what.substr(tag_end + 2));
  }
  return std::nullopt;
}

}  // namespace vantrel::cli::command_line
