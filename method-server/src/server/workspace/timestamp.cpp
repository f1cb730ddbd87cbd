/*
 * Converts between Unix seconds and the inventory's 19-character UTC text by integer calendar
 * arithmetic, without the C library's time functions or a time zone. parse_timestamp cuts six
 * fields at fixed positions with read_field and counts days through days_from_civil;
 * format_timestamp runs that count backwards. Both use 719468, the number of days from 0000-03-01
 * to 1970-01-01. Times before 1970 are treated differently: formatting clamps them to 0, parsing
 * answers nullopt.
 */
#include "server/workspace/timestamp.hpp"

#include <charconv>
#include <cstdio>

namespace ferrule::workspace {
namespace {

// C++ division rounds toward zero, so one is taken off when the signs differ and a remainder is
// left: -1 / 400 gives 0, floor_div gives -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::optional<std::int64_t> read_field(std::string_view text, std::size_t from, std::size_t to, bool allow_minus) {
  std::string_view field = text.substr(from, to - from);
  bool negative = false;
  if (!field.empty() && field.front() == '+') {
    field.remove_prefix(1);
  } else if (allow_minus && !field.empty() && field.front() == '-') {
    field.remove_prefix(1);
    negative = true;
  }
  if (field.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The number must fill the whole field: "1a" fails although from_chars reads the 1.
  if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Years run from March, so January and February count with the year before and a leap day falls
  // at the very end.
  const std::int64_t y = month < 3 ? year - 1 : year;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - 400 * era;
  const std::int64_t mp = month < 3 ? month + 9 : month - 3;
  // (153 * mp + 2) / 5 is the number of days before month mp, counted from March: 0, 31, 61, 92
  // for March to June. The result counts from 0000-03-01, not from the Unix epoch.
  return era * 146097 + 365 * yoe + yoe / 4 - yoe / 100 + (153 * mp + 2) / 5 + day - 1;
}

std::string format_timestamp(std::int64_t unix_seconds) {
  if (unix_seconds < 0) unix_seconds = 0;
  const std::int64_t days = unix_seconds / 86400;
  const std::int64_t seconds = unix_seconds % 86400;
  // Civil date from a day count (the inverse of days_from_civil), shifted so that eras start on March 1st.
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365. Day 1460 of an era, a February
  // 29th, gives 1459 / 365 = 3; a plain division would give 4 and start the next year a day early.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2);
  char text[128];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

std::optional<std::int64_t> parse_timestamp(std::string_view text) {
  // Text beyond the 19th character is accepted and ignored.
  if (text.size() < 19) return std::nullopt;
  // A field boundary inside a multi-byte character means this is not the inventory's form.
  for (std::size_t boundary : {0u, 4u, 5u, 7u, 8u, 10u, 11u, 13u, 14u, 16u, 17u, 19u}) {
    if (boundary < text.size() && (static_cast<unsigned char>(text[boundary]) & 0xC0) == 0x80) return std::nullopt;
  }
  const auto year = read_field(text, 0, 4, true);
  const auto month = read_field(text, 5, 7, false);
  const auto day = read_field(text, 8, 10, false);
  const auto hour = read_field(text, 11, 13, false);
  const auto minute = read_field(text, 14, 16, false);
  const auto second = read_field(text, 17, 19, false);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // "1970-01-02T00:00:01" gives (719469 - 719468) * 86400 + 1 = 86401.
  const std::int64_t seconds =
      (days_from_civil(*year, *month, *day) - 719468) * 86400 + *hour * 3600 + *minute * 60 + *second;
  if (seconds < 0) return std::nullopt;
  return seconds;
}

}  // namespace ferrule::workspace
