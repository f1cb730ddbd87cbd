/*
 * Converts blueprint text to integers, booleans and dates, answering nullopt for text that does
 * not fit instead of guessing. The text parsers trim white space first, and their helpers rely on
 * getting trimmed text. A date is tried as dashed text, then as a number; compact_or_epoch_date
 * splits numbers between eight-digit YYYYMMDD dates and epoch milliseconds. Integer handling
 * avoids floating point throughout, so large values keep every digit.
 */
#include "graph/schema/blueprint_typing.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "datatypes/text_trim.hpp"

namespace tessel::graph::schema {
namespace {

using datatypes::Date;

// Numbers from 10,000,000 to 99,999,999 have exactly eight digits and are read as compact dates.
// As milliseconds, magnitudes up to the upper bound are refused, so small numbers such as 2024 do
// not turn into days around 1970.
constexpr std::int64_t kLargestNonTimestamp = 99'999'999;
constexpr std::int64_t kSmallestCompactDate = 10'000'000;
// Days from 0001-01-01 to 1970-01-01: a day count must stay in 32 bits when counted from year 1.
constexpr std::int64_t kDaysBeforeEpoch = 719'163;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

// An optional sign and at least one digit, within the signed 64-bit range.
std::optional<std::int64_t> plain_integer(std::string_view text) {
  std::string_view digits = text;
  // The sign is set aside just for the digit check, so "+" or "-" alone is refused.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || !all_digits(digits)) return std::nullopt;
  // from_chars reads a minus sign but not a plus sign.
  const std::string_view readable = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(readable.data(), readable.data() + readable.size(), value);
  // Digits beyond the 64-bit range end here as an error, not as a wrapped value.
  if (error != std::errc{} || end != readable.data() + readable.size()) return std::nullopt;
  return value;
}

// Overflow is kept apart from malformed text because a huge exponent is harmless on a zero
// mantissa: "0e99999999999999999999" is still 0.
struct Exponent {
  std::int64_t value = 0;
  bool overflowed = false;
};

// An optional sign, then at least one digit and nothing else.
std::optional<Exponent> parse_exponent(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !all_digits(text)) return std::nullopt;
  Exponent exponent;
  __int128 value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    // The bound is one above the positive maximum because the sign is applied later and the
    // minimum has that magnitude. Stopping at once also keeps the 128-bit accumulator from
    // overflowing on long input.
    if (value > static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) + 1) {
      exponent.overflowed = true;
      return exponent;
    }
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min()) {
    exponent.overflowed = true;
    return exponent;
  }
  exponent.value = static_cast<std::int64_t>(value);
  return exponent;
}

// A whole value written with a decimal point or an exponent: "1.5e3", "2.50e2", "7.".
std::optional<std::int64_t> scientific_integer(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  const std::size_t e_at = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e_at);
  Exponent exponent;
  if (e_at != std::string_view::npos) {
    const auto parsed = parse_exponent(text.substr(e_at + 1));
    if (!parsed) return std::nullopt;
    exponent = *parsed;
  }
  if (mantissa.empty()) return std::nullopt;
  // A leading point needs a digit right after it: ".5e1" gives 5, while "." and ".e1" are refused.
  const std::size_t first = mantissa.front() == '.' ? 1 : 0;
  if (first >= mantissa.size() || !is_digit(mantissa[first])) return std::nullopt;
  std::string digits;
  std::int64_t fraction_digits = 0;
  bool after_point = first == 1;
  for (std::size_t i = first; i < mantissa.size(); ++i) {
    const char c = mantissa[i];
    if (is_digit(c)) {
      digits += c;
      if (after_point) ++fraction_digits;
    } else if (c == '.' && !after_point) {
      after_point = true;
    } else {
      return std::nullopt;
    }
  }
  const std::size_t first_significant = digits.find_first_not_of('0');
  // Zero is settled before the overflow test, since no exponent can change it.
  if (first_significant == std::string::npos) return 0;
  if (exponent.overflowed) return std::nullopt;
  const std::size_t last_significant = digits.find_last_not_of('0');
  const auto trailing_zeros = static_cast<std::int64_t>(digits.size() - 1 - last_significant);
  const std::string_view significant =
      std::string_view(digits).substr(first_significant, last_significant - first_significant + 1);
  // The scale is the power of ten left for the significant digits. For "2.50e2" the digits are
  // "250" with two after the point; dropping one trailing zero leaves "25" and a scale of 1 + 2 -
  // 2 = 1, giving 250.
  const __int128 scale = static_cast<__int128>(trailing_zeros) + exponent.value - fraction_digits;
  // A negative scale means a fraction remains: "1.5" has scale -1 and is refused, while "7.0" has
  // scale 0 and gives 7.
  if (scale < 0) return std::nullopt;
  // At most 19 digits remain, which fit in an unsigned 64-bit value; this also bounds the
  // multiplying loop, whatever the exponent.
  if (static_cast<__int128>(significant.size()) + scale >= 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : significant) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  for (__int128 i = 0; i < scale; ++i) {
    if (value > std::numeric_limits<std::uint64_t>::max() / 10) return std::nullopt;
    value *= 10;
  }
  constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (value > kMaxPositive) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (value > kMaxPositive + 1) return std::nullopt;
  // The minimum is returned directly because its magnitude has no positive signed counterpart to
  // negate.
  if (value == kMaxPositive + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(value);
}

// "%H:%M:%S": one or two digits each, within a day (a leap second allowed).
bool is_time_of_day(std::string_view text) {
  // Digits are taken greedily, two at most per part, and nothing may follow the seconds: "9:5:60"
  // passes, "09:05" and "09:05:007" do not.
  int parts[3] = {0, 0, 0};
  for (int part = 0; part < 3; ++part) {
    std::size_t length = 0;
    while (length < text.size() && length < 2 && is_digit(text[length])) ++length;
    if (length == 0) return false;
    for (std::size_t i = 0; i < length; ++i) parts[part] = parts[part] * 10 + (text[i] - '0');
    text.remove_prefix(length);
    if (part < 2) {
      if (text.empty() || text.front() != ':') return false;
      text.remove_prefix(1);
    }
  }
  return text.empty() && parts[0] < 24 && parts[1] < 60 && parts[2] <= 60;
}

// "%Y-%m-%d", or that with " %H:%M:%S" or "T%H:%M:%S" after it; the date part only.
std::optional<Date> dashed_date(std::string_view text) {
  if (auto date = datatypes::parse_date_dashed(text)) return date;
  const std::size_t separator = text.find_first_of(" T");
  if (separator == std::string_view::npos || !is_time_of_day(text.substr(separator + 1))) return std::nullopt;
  return datatypes::parse_date_dashed(text.substr(0, separator));
}

// Read as the platform's number parser would: an optional sign, decimal or scientific digits, inf or nan.
std::optional<double> floating(std::string_view text) {
  // from_chars reads a minus sign but not a plus sign; a second sign is no number.
  std::string_view readable = text;
  // The text must not be empty, as front() is read unchecked; parse_blueprint_datetime returns
  // earlier for empty text.
  if (readable.front() == '+') {
    readable.remove_prefix(1);
    if (readable.empty() || readable.front() == '+' || readable.front() == '-') return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(readable.data(), readable.data() + readable.size(), value);
  if (error != std::errc{} || end != readable.data() + readable.size()) return std::nullopt;
  return value;
}

std::int64_t saturated(double value) {
  // Two to the 63rd is exact as a double while the largest signed 64-bit integer is not, so the
  // comparison uses this value. Casting a double outside the range would be undefined behaviour.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (value >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (value < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::optional<Date> undated_number(std::string_view text) {
  if (auto integer = plain_integer(text)) return compact_or_epoch_date(*integer);
  const auto number = floating(text);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  // A fractional number counts as milliseconds even in the compact range: "20240105.0" is read as
  // 5 January 2024, but "20240105.5" becomes 20240105 milliseconds, which is too small and
  // refused.
  if (std::trunc(*number) != *number) return epoch_millis_date(saturated(std::trunc(*number)));
  return compact_or_epoch_date(saturated(*number));
}

std::int64_t floor_divide(std::int64_t value, std::int64_t divisor) {
  // Division truncates toward zero, so negatives with a remainder step down by one: -1 over 1000
  // gives -1, not 0. Without this, times just before 1970 would land on the wrong day. The divisor
  // must be positive.
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

}  // namespace

std::optional<std::int64_t> parse_blueprint_integer(std::string_view text) {
  text = datatypes::trim_unicode_whitespace(text);
  if (text.empty()) return std::nullopt;
  if (auto plain = plain_integer(text)) return plain;
  return scientific_integer(text);
}

std::optional<bool> parse_blueprint_bool(std::string_view text) {
  text = datatypes::trim_unicode_whitespace(text);
  // The longest accepted word, "false", has five letters, so longer text is dropped before the
  // copy.
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lowered == "true" || lowered == "yes" || lowered == "t" || lowered == "y" || lowered == "1") return true;
  if (lowered == "false" || lowered == "no" || lowered == "f" || lowered == "n" || lowered == "0") return false;
  return std::nullopt;
}

std::optional<Date> parse_blueprint_datetime(std::string_view text) {
  text = datatypes::trim_unicode_whitespace(text);
  if (text.empty()) return std::nullopt;
  std::optional<Date> date = dashed_date(text);
  if (!date) date = undated_number(text);
  if (!date) return std::nullopt;
  // The year range is checked after both routes, because a millisecond count can reach years far
  // outside it.
  const std::int32_t year = datatypes::date_to_ymd(*date).year;
  if (year < 1 || year > 9999) return std::nullopt;
  return date;
}

std::optional<Date> parse_compact_date(std::string_view text) {
  text = datatypes::trim_unicode_whitespace(text);
  // Exactly eight digits, so the fixed slices below stay in bounds: "20240105" splits into 2024,
  // 01 and 05.
  if (text.size() != 8 || !all_digits(text)) return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t length) {
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    return value;
  };
  return datatypes::date_from_ymd(static_cast<std::int32_t>(number(0, 4)), number(4, 2), number(6, 2));
}

std::optional<Date> compact_or_epoch_date(std::int64_t value) {
  // Inside this range the text has exactly the eight digits parse_compact_date requires. Its
  // answer is final; a number it refuses is not retried as milliseconds.
  if (value >= kSmallestCompactDate && value <= kLargestNonTimestamp) return parse_compact_date(std::to_string(value));
  return epoch_millis_date(value);
}

std::optional<Date> epoch_millis_date(std::int64_t millis) {
  if (millis >= -kLargestNonTimestamp && millis <= kLargestNonTimestamp) return std::nullopt;
  // Flooring at both steps keeps the day right on either side of 1970: 100,000,000 gives day 1,
  // and -100,000,000 gives day -2.
  const std::int64_t days = floor_divide(floor_divide(millis, 1000), 86'400);
  const std::int64_t from_year_one = days + kDaysBeforeEpoch;
  // Even the extreme inputs yield about 107 billion days, so the sum cannot overflow 64 bits, but
  // it can exceed 32 and is refused then.
  if (from_year_one < std::numeric_limits<std::int32_t>::min() || from_year_one > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return datatypes::date_from_days(days);
}

}  // namespace tessel::graph::schema
