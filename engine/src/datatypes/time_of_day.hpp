#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::datatypes {

// Decimal ASCII digits only (no sign); none when empty or beyond the unsigned 32-bit range.
std::optional<std::uint32_t> parse_ascii_digits(std::string_view text);

// `v` in decimal, with leading zeros up to `width` digits (a wider number is written whole).
void append_padded(std::string& out, std::uint64_t v, std::size_t width);

struct ClockReading {
  std::uint32_t seconds = 0;  // seconds since midnight
  std::uint32_t nanos = 0;    // fraction of the second
};

// HH, HH:MM, HH:MM:SS, HHMM, HHMMSS, optionally followed (with seconds) by '.' and 1..9 digits.
std::optional<ClockReading> parse_time_of_day(std::string_view text);

// "HH:MM" when seconds and fraction are zero, else "HH:MM:SS" with a 3, 6 or 9 digit fraction when non-zero.
void append_time_of_day(std::string& out, std::uint64_t nanos_since_midnight);
std::string format_time_of_day(std::uint64_t nanos_since_midnight);

// 'Z', 'z', or a sign followed by HH, HHMM, HHMMSS, HH:MM or HH:MM:SS, at most 18 hours either way.
std::optional<std::int32_t> parse_utc_offset(std::string_view text);

// "Z" for 0, else "+HH:MM" or "-HH:MM", with ":SS" when the offset is not a whole number of minutes.
void append_utc_offset(std::string& out, std::int32_t offset_secs);
std::string format_utc_offset(std::int32_t offset_secs);

enum class TimeTextFailure {
  ZoneSuffix,  // the text names a zone ('[...]'), which a time of day cannot take
  Invalid,     // the text is not a time
};

struct TimeReading {
  std::uint64_t nanos = 0;
  std::optional<std::int32_t> offset_secs;
};

std::expected<TimeReading, TimeTextFailure> parse_time_with_offset(std::string_view text);

std::string format_time_with_offset(std::uint64_t nanos_since_midnight, std::int32_t offset_secs);

}  // namespace tessel::datatypes
