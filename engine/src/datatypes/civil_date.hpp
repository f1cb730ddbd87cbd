#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::datatypes {

// A proleptic Gregorian calendar date held as days since 1970-01-01. The encoding orders chronologically
// and is one-to-one, so the same 32-bit word serves comparison, hashing and storage.
struct Date {
  std::int32_t days = 0;

  friend constexpr auto operator<=>(Date, Date) = default;
};

struct YearMonthDay {
  std::int32_t year = 1970;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
};

// The representable range: -262143-01-01 to 262142-12-31. Every constructor and arithmetic step refuses
// dates outside it, so formatting and day counts never overflow.
inline constexpr std::int32_t kMinYear = -262143;
inline constexpr std::int32_t kMaxYear = 262142;

std::optional<Date> date_from_ymd(std::int32_t year, std::uint32_t month, std::uint32_t day);
YearMonthDay date_to_ymd(Date date);
std::optional<Date> date_from_days(std::int64_t days_since_epoch);
std::optional<Date> date_add_days(Date date, std::int64_t days);

// "YYYY-MM-DD" with a four-digit year; a year outside 0000..9999 carries an explicit sign.
void append_iso_date(std::string& out, Date date);
std::string format_iso_date(Date date);

// "%Y-%m-%d": optional sign, year digits, '-', one or two month digits, '-', one or two day digits.
std::optional<Date> parse_date_dashed(std::string_view text);
// "%Y%m%d": exactly eight digits.
std::optional<Date> parse_date_compact(std::string_view text);

}  // namespace tessel::datatypes
