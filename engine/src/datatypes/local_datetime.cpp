/*
 * Converts local date-times to and from epoch seconds and ISO text. A value holds a day count, the
 * seconds of that day and a separate fraction, so a shift goes through epoch seconds and back
 * while the fraction stays untouched. Writer and parser share one form for a leap second: second
 * 59 in secs, plus a fraction of one second or more.
 */
#include "datatypes/local_datetime.hpp"

#include "datatypes/time_of_day.hpp"

namespace tessel::datatypes {
namespace {

// Integer division truncates toward zero, so an inexact negative quotient is lowered by one: -1
// over 86,400 gives -1, not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// v must be below 100, or the first character is no longer a digit.
void append_two(std::string& out, std::uint32_t v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

std::optional<std::uint32_t> two_digits(std::string_view text, std::size_t pos) {
  return parse_ascii_digits(text.substr(pos, 2));
}

}  // namespace

// A leap second counts here as its stored second 59, since the extra second sits in the fraction.
std::int64_t epoch_seconds(const LocalDateTime& t) {
  return static_cast<std::int64_t>(t.date.days) * kSecondsPerDay + t.secs;
}

std::optional<LocalDateTime> local_datetime_from_epoch_seconds(std::int64_t seconds, std::uint32_t frac) {
  const std::int64_t days = floor_div(seconds, kSecondsPerDay);
  const auto date = date_from_days(days);
  if (!date) return std::nullopt;
  // The floored day keeps the remainder non-negative: -1 second gives day -1 and 86,399, that is
  // 1969-12-31T23:59:59.
  return LocalDateTime{*date, static_cast<std::uint32_t>(seconds - days * kSecondsPerDay), frac};
}

std::optional<LocalDateTime> shift_seconds(const LocalDateTime& t, std::int64_t seconds) {
  // Both terms are far inside the 64-bit range: dates span about 2^38 seconds.
  if (seconds > (std::int64_t{1} << 50) || seconds < -(std::int64_t{1} << 50)) return std::nullopt;
  return local_datetime_from_epoch_seconds(epoch_seconds(t) + seconds, t.frac);
}

void append_local_datetime(std::string& out, const LocalDateTime& t, char separator, bool with_fraction) {
  append_iso_date(out, t.date);
  out += separator;
  std::uint32_t secs = t.secs;
  std::uint32_t frac = t.frac;
  std::uint32_t second = secs % 60;
  if (frac >= kNanosPerSecond) {
    second += 1;  // a leap second reads as second 60
    frac -= static_cast<std::uint32_t>(kNanosPerSecond);
  }
  append_two(out, secs / 3600);
  out += ':';
  append_two(out, (secs / 60) % 60);
  out += ':';
  append_two(out, second);
  if (!with_fraction || frac == 0) return;
  std::string digits = std::to_string(frac);
  // Leading zeros must be restored before cutting: 7,000,000 becomes 007000000 and is written as
  // .007.
  digits.insert(0, 9 - digits.size(), '0');
  out += '.';
  if (frac % 1'000'000 == 0) {
    out.append(digits, 0, 3);
  } else if (frac % 1'000 == 0) {
    out.append(digits, 0, 6);
  } else {
    out += digits;
  }
}

std::string format_local_datetime(const LocalDateTime& t, char separator, bool with_fraction) {
  std::string out;
  append_local_datetime(out, t, separator, with_fraction);
  return out;
}

std::optional<LocalDateTime> parse_local_datetime_iso(std::string_view text) {
  const auto t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  const auto date = parse_date_dashed(text.substr(0, t));
  if (!date) return std::nullopt;
  const std::string_view clock = text.substr(t + 1);
  // The length test comes first, so the fixed indexes and the substr calls below stay in range.
  if (clock.size() < 8 || clock[2] != ':' || clock[5] != ':') return std::nullopt;
  const auto h = two_digits(clock, 0);
  const auto m = two_digits(clock, 3);
  const auto s = two_digits(clock, 6);
  // Second 60 is accepted in any minute, not just at 23:59.
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 60) return std::nullopt;
  std::uint32_t frac = 0;
  if (clock.size() > 8) {
    const std::string_view digits = clock.substr(9);
    if (clock[8] != '.' || digits.empty() || digits.size() > 9) return std::nullopt;
    const auto v = parse_ascii_digits(digits);
    if (!v) return std::nullopt;
    frac = *v;
    // Scales the digits to nanoseconds: .25 reads as 25 and seven further tens make 250,000,000.
    for (std::size_t i = digits.size(); i < 9; ++i) frac *= 10;
  }
  std::uint32_t second = *s;
  if (second == 60) {  // leap second: second 59 with a fraction of one second or more
    second = 59;
    // The largest result, 1,999,999,999, still fits in 32 bits.
    frac += static_cast<std::uint32_t>(kNanosPerSecond);
  }
  return LocalDateTime{*date, *h * 3600 + *m * 60 + second, frac};
}

}  // namespace tessel::datatypes
