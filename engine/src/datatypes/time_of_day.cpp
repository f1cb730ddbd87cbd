/*
 * Converts times of day and UTC offsets between text and numbers, with a time held as nanoseconds
 * since midnight and an offset as seconds east of UTC. Reading a combined text cuts off the offset
 * first, then hands the clock part to parse_time_of_day; both sides split their digits through
 * parse_clock_fields and apply their own range limits afterwards. Writing appends the clock and
 * then the offset to one string. The functions keep no state between calls.
 */
#include "datatypes/time_of_day.hpp"

#include <algorithm>
#include <array>

#include "datatypes/temporal.hpp"
#include "datatypes/text_trim.hpp"

namespace tessel::datatypes {
namespace {

// 18 hours of 3,600 seconds, inclusive: "+18:00" passes, while "+18:00:01" gives 64,801 and is
// refused.
constexpr std::uint32_t kMaxOffsetSecs = 64'800;

bool is_ascii(std::string_view text) {
  // The cast matters where char is signed: a byte of 0x80 or above would be negative there and
  // pass the comparison.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Clock fields shared by times of day and offsets: two or three two-byte pieces joined by ':', or 2, 4 or 6
// bytes without ':'. Missing fields are 0.
std::optional<std::array<std::uint32_t, 3>> parse_clock_fields(std::string_view text) {
  std::array<std::string_view, 3> pieces;
  std::size_t count = 0;
  if (text.find(':') != std::string_view::npos) {
    std::size_t start = 0;
    while (true) {
      const std::size_t colon = text.find(':', start);
      const std::string_view piece = text.substr(start, colon == std::string_view::npos ? text.npos : colon - start);
      // The count test comes before the store and keeps the index inside the array, so a fourth
      // piece is refused. A trailing ':' leaves an empty piece, which fails the size test.
      if (piece.size() != 2 || count == 3) return std::nullopt;
      pieces[count++] = piece;
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
    if (count < 2) return std::nullopt;
  } else {
    if (text.size() != 2 && text.size() != 4 && text.size() != 6) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); i += 2) pieces[count++] = text.substr(i, 2);
  }
  std::array<std::uint32_t, 3> fields{0, 0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    // Only digits are checked here, so "99" passes as an hour; the callers set the ranges.
    const auto v = parse_ascii_digits(pieces[i]);
    if (!v) return std::nullopt;
    fields[i] = *v;
  }
  return fields;
}

void append_two_digits(std::string& out, std::uint64_t v) {
  // Values of 100 or more are written whole, since '0' + v / 10 would run past the digit
  // characters.
  if (v >= 100) {
    out += std::to_string(v);
    return;
  }
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

void append_padded(std::string& out, std::uint64_t v, std::size_t width) {
  const std::string digits = std::to_string(v);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

std::optional<std::uint32_t> parse_ascii_digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps the 64-bit value from overflowing and still lets any number
    // of leading zeros through.
    if (value > 0xFFFFFFFFULL) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<ClockReading> parse_time_of_day(std::string_view text) {
  text = trim_unicode_whitespace(text);
  // This follows the trim because some Unicode white space, such as the no-break space, is not
  // ASCII; at the ends it is dropped, inside it makes the text invalid.
  if (!is_ascii(text)) return std::nullopt;
  std::string_view clock = text;
  std::optional<std::string_view> fraction;
  if (const auto dot = text.find('.'); dot != std::string_view::npos) {
    clock = text.substr(0, dot);
    fraction = text.substr(dot + 1);
  }
  const auto fields = parse_clock_fields(clock);
  if (!fields) return std::nullopt;
  std::uint32_t nanos = 0;
  if (fraction) {
    if (fraction->empty() || fraction->size() > 9) return std::nullopt;
    const auto digits = parse_ascii_digits(*fraction);
    if (!digits) return std::nullopt;
    const bool has_colon = clock.find(':') != std::string_view::npos;
    // A fraction needs explicit seconds, so the clock must be HH:MM:SS (8 bytes) or HHMMSS (6):
    // "10:30.5" is refused.
    if (clock.size() != (has_colon ? 8u : 6u)) return std::nullopt;
    nanos = *digits;
    // Scales the digits to nanoseconds: "25" is multiplied by ten seven times and becomes
    // 250,000,000. With at most nine digits the result fits 32 bits.
    for (std::size_t i = fraction->size(); i < 9; ++i) nanos *= 10;
  }
  const auto [hour, minute, second] = *fields;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return ClockReading{hour * 3600 + minute * 60 + second, nanos};
}

void append_time_of_day(std::string& out, std::uint64_t n) {
  // Hours are not reduced to one day, so 90,000 seconds' worth of nanoseconds prints as "25:00".
  const std::uint64_t hours = n / 3'600'000'000'000ULL;
  const std::uint64_t minutes = (n / 60'000'000'000ULL) % 60;
  const std::uint64_t seconds = (n / kNanosPerSecond) % 60;
  const std::uint64_t fraction = n % kNanosPerSecond;
  append_two_digits(out, hours);
  out += ':';
  append_two_digits(out, minutes);
  if (seconds == 0 && fraction == 0) return;
  out += ':';
  append_two_digits(out, seconds);
  if (fraction == 0) return;
  out += '.';
  // Picks the shortest of 3, 6 or 9 digits that loses nothing: 500,000,000 gives "500", 2,000
  // gives "000002" and 1,500 gives "000001500".
  if (fraction % 1'000'000 == 0) {
    append_padded(out, fraction / 1'000'000, 3);
  } else if (fraction % 1'000 != 0) {
    append_padded(out, fraction, 9);
  } else {
    append_padded(out, fraction / 1'000, 6);
  }
}

std::string format_time_of_day(std::uint64_t nanos_since_midnight) {
  std::string out;
  append_time_of_day(out, nanos_since_midnight);
  return out;
}

std::optional<std::int32_t> parse_utc_offset(std::string_view text) {
  text = trim_unicode_whitespace(text);
  if (text.empty()) return std::nullopt;
  if (text == "Z" || text == "z") return 0;
  std::int64_t sign = 0;
  if (text.front() == '+') sign = 1;
  if (text.front() == '-') sign = -1;
  if (sign == 0) return std::nullopt;
  const std::string_view rest = text.substr(1);
  if (!is_ascii(rest)) return std::nullopt;
  const auto fields = parse_clock_fields(rest);
  if (!fields) return std::nullopt;
  const auto [hours, minutes, seconds] = *fields;
  if (minutes > 59 || seconds > 59) return std::nullopt;
  const std::uint64_t total = static_cast<std::uint64_t>(hours) * 3600 + minutes * 60 + seconds;
  if (total > kMaxOffsetSecs) return std::nullopt;
  return static_cast<std::int32_t>(sign * static_cast<std::int64_t>(total));
}

void append_utc_offset(std::string& out, std::int32_t offset_secs) {
  if (offset_secs == 0) {
    out += 'Z';
    return;
  }
  out += offset_secs > 0 ? '+' : '-';
  // Widened to 64 bits before negation, because the lowest 32-bit value has no positive
  // counterpart. An offset of -1,172 has magnitude 1,172 and prints as "-00:19:32".
  const std::uint64_t magnitude =
      static_cast<std::uint64_t>(offset_secs > 0 ? static_cast<std::int64_t>(offset_secs)
                                                 : -static_cast<std::int64_t>(offset_secs));
  append_two_digits(out, magnitude / 3600);
  out += ':';
  append_two_digits(out, (magnitude / 60) % 60);
  if (magnitude % 60 != 0) {
    out += ':';
    append_two_digits(out, magnitude % 60);
  }
}

std::string format_utc_offset(std::int32_t offset_secs) {
  std::string out;
  append_utc_offset(out, offset_secs);
  return out;
}

std::expected<TimeReading, TimeTextFailure> parse_time_with_offset(std::string_view text) {
  text = trim_unicode_whitespace(text);
  // Tested first, so a text with '[' reports ZoneSuffix even when the rest is malformed too.
  if (text.find('[') != std::string_view::npos) return std::unexpected(TimeTextFailure::ZoneSuffix);
  std::string_view time_part = text;
  std::optional<std::int32_t> offset;
  if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) {
    offset = 0;
    time_part = text.substr(0, text.size() - 1);
  } else if (const auto sign = text.find_first_of("+-"); sign != std::string_view::npos) {
    offset = parse_utc_offset(text.substr(sign));
    if (!offset) return std::unexpected(TimeTextFailure::Invalid);
    time_part = text.substr(0, sign);
  }
  const auto clock = parse_time_of_day(time_part);
  if (!clock) return std::unexpected(TimeTextFailure::Invalid);
  // The minimum is taken as a 64-bit number, so the product cannot wrap at 32 bits. The time stays
  // local: "10:30+01:00" gives 37,800 seconds in nanoseconds and an offset of 3,600.
  const std::uint64_t nanos = std::min<std::uint64_t>(clock->seconds, 86'399) * kNanosPerSecond +
                              std::min<std::uint64_t>(clock->nanos, 999'999'999);
  return TimeReading{nanos, offset};
}

std::string format_time_with_offset(std::uint64_t nanos_since_midnight, std::int32_t offset_secs) {
  std::string out;
  append_time_of_day(out, nanos_since_midnight);
  append_utc_offset(out, offset_secs);
  return out;
}

}  // namespace tessel::datatypes
