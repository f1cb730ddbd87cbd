/*
 * Converts between a Date, held as a count of days from 1970-01-01, and year, month and day, and
 * reads and writes dates as text. Whatever builds a Date ends in date_from_ymd or date_from_days,
 * which answer nullopt for a date outside the supported years; the parsers only split and convert
 * the digits and leave the calendar check to date_from_ymd. Formatting goes the other way and
 * takes the Date as given.
 */
#include "datatypes/civil_date.hpp"

#include <charconv>

namespace tessel::datatypes {
namespace {

// Days from civil and back, after H. Hinnant's public-domain algorithms (era-based, exact for the
// whole proleptic Gregorian calendar).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count towards the year before, so a leap day falls at the very end of the
  // shifted year.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are moved down first: year -1 belongs to
  // era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Months are numbered from March as 0, and the formula gives the days before each: 0 for March,
  // 31 for April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the shifted year is 1969, era 4 and doe 135080; 584388 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr YearMonthDay civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out leap days so that dividing by 365 stays within 0 to 399. On the era's
  // last day, 146096, they leave 145999, which gives 399; without them the result would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Undoes the shift: January and February go back to the following calendar year.
  return {static_cast<std::int32_t>(y + (m <= 2)), m, d};
}

constexpr bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr unsigned days_in_month(std::int64_t y, unsigned m) {
  constexpr unsigned table[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12, since it indexes the table.
  return m == 2 && is_leap(y) ? 29 : table[m - 1];
}

constexpr std::int64_t kMinDays = days_from_civil(kMinYear, 1, 1);
constexpr std::int64_t kMaxDays = days_from_civil(kMaxYear, 12, 31);

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

template <typename T>
std::optional<T> read_number(std::string_view text) {
  // from_chars would accept a minus sign for a signed type; this check lets only digits through.
  if (!all_digits(text)) return std::nullopt;
  T value{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Date> date_from_ymd(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  // The month is checked before days_in_month uses it as an index.
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12) return std::nullopt;
  if (day < 1 || day > days_in_month(year, month)) return std::nullopt;
  return Date{static_cast<std::int32_t>(days_from_civil(year, month, day))};
}

YearMonthDay date_to_ymd(Date date) { return civil_from_days(date.days); }

std::optional<Date> date_from_days(std::int64_t days_since_epoch) {
  if (days_since_epoch < kMinDays || days_since_epoch > kMaxDays) return std::nullopt;
  return Date{static_cast<std::int32_t>(days_since_epoch)};
}

std::optional<Date> date_add_days(Date date, std::int64_t days) {
  // A shift longer than the whole supported range cannot join two dates within it, and refusing it
  // first keeps the addition from overflowing.
  if (days > kMaxDays - kMinDays || days < kMinDays - kMaxDays) return std::nullopt;
  return date_from_days(static_cast<std::int64_t>(date.days) + days);
}

void append_iso_date(std::string& out, Date date) {
  const YearMonthDay ymd = date_to_ymd(date);
  char buf[32];
  char* p = buf;
  // Widened to 64 bits so that negating the year cannot overflow.
  std::int64_t year = ymd.year;
  // Years 0 to 9999 carry no sign; others do, so -5 is written as -0005 and 12345 as +12345.
  if (year < 0 || year > 9999) *p++ = year < 0 ? '-' : '+';
  const std::uint64_t magnitude = static_cast<std::uint64_t>(year < 0 ? -year : year);
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
  (void)ec;
  for (auto n = end - digits; n < 4; ++n) *p++ = '0';
  for (char* q = digits; q != end; ++q) *p++ = *q;
  *p++ = '-';
  *p++ = static_cast<char>('0' + ymd.month / 10);
  *p++ = static_cast<char>('0' + ymd.month % 10);
  *p++ = '-';
  *p++ = static_cast<char>('0' + ymd.day / 10);
  *p++ = static_cast<char>('0' + ymd.day % 10);
  out.append(buf, p);
}

std::string format_iso_date(Date date) {
  std::string out;
  append_iso_date(out, date);
  return out;
}

std::optional<Date> parse_date_dashed(std::string_view text) {
  bool negative = false;
  // A leading sign has to go before the search for dashes, or a minus would be taken for the first
  // separator.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const auto first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = text.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view year_text = text.substr(0, first);
  const std::string_view month_text = text.substr(first + 1, second - first - 1);
  const std::string_view day_text = text.substr(second + 1);
  // Six digits fit in 32 bits, so the year can be negated without overflow. Shorter parts pass, as
  // in 2024-3-5, and a third dash ends up in the day text, where the digit check refuses it.
  if (year_text.size() > 6 || month_text.size() > 2 || day_text.size() > 2) return std::nullopt;
  const auto year = read_number<std::int32_t>(year_text);
  const auto month = read_number<std::uint32_t>(month_text);
  const auto day = read_number<std::uint32_t>(day_text);
  if (!year || !month || !day) return std::nullopt;
  return date_from_ymd(negative ? -*year : *year, *month, *day);
}

std::optional<Date> parse_date_compact(std::string_view text) {
  if (text.size() != 8 || !all_digits(text)) return std::nullopt;
  const auto year = read_number<std::int32_t>(text.substr(0, 4));
  const auto month = read_number<std::uint32_t>(text.substr(4, 2));
  const auto day = read_number<std::uint32_t>(text.substr(6, 2));
  // Eight digits were checked above, so the three reads cannot fail and are used untested;
  // 20240230 is still refused here, as that February has 29 days.
  return date_from_ymd(*year, *month, *day);
}

}  // namespace tessel::datatypes
