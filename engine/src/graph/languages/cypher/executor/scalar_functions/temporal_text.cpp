/*
 * Reads dates, times and date-times out of texts and values. Two date grammars live side by side:
 * an ISO one with fixed field widths, which also knows weeks and ordinal days, and a lenient one
 * that takes unpadded fields and records how precise the text was. The value readers build on the
 * first: date_of_value and time_of_value fall back to date_time_of_value, which fills in the half
 * a value lacks. A text that does not fit gives an empty optional, except in the lenient date
 * reader, which returns an error with a message.
 */
#include "graph/languages/cypher/executor/scalar_functions/temporal_text.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "datatypes/local_datetime.hpp"
#include "datatypes/temporal.hpp"
#include "datatypes/text_trim.hpp"
#include "datatypes/time_of_day.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_calendar_fields.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using datatypes::Date;
using datatypes::LocalDateTime;


// An empty field does not count as digits, so callers need no separate check for one.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The caller must have checked that the text is all digits. There is no overflow check; the
// callers here pass at most four digits.
std::uint32_t digits_value(std::string_view s) {
  std::uint32_t v = 0;
  for (char c : s) v = v * 10 + static_cast<std::uint32_t>(c - '0');
  return v;
}

std::optional<Date> ymd(std::string_view year, std::string_view month, std::string_view day) {
  return datatypes::date_from_ymd(static_cast<std::int32_t>(digits_value(year)), digits_value(month),
                                  digits_value(day));
}

std::optional<Date> ordinal(std::string_view year, std::string_view day) {
  const auto first = datatypes::date_from_ymd(static_cast<std::int32_t>(digits_value(year)), 1, 1);
  const std::uint32_t n = digits_value(day);
  if (!first || n < 1 || n > 366) return std::nullopt;
  const auto date = datatypes::date_add_days(*first, n - 1);
  // Day 366 of a common year rolls over into the next one: 2023 with day 366 lands on 2024-01-01,
  // and the year comparison refuses it. In 2024 the same day is December 31 and passes.
  if (!date || datatypes::date_to_ymd(*date).year != static_cast<std::int32_t>(digits_value(year))) return std::nullopt;
  return date;
}

std::optional<Date> week_form(std::string_view year, std::string_view week, std::string_view day) {
  // A week without a day stands for its day 1. A failure of week_date is reduced to an empty
  // optional, so its reason does not reach the caller.
  const auto date = week_date(digits_value(year), digits_value(week), day.empty() ? 1 : digits_value(day));
  if (!date) return std::nullopt;
  return *date;
}

template <typename T>
std::optional<T> integer_field(std::string_view field) {
  // One leading plus is allowed and has to be removed, because from_chars does not take it. A
  // minus is refused by hand, since from_chars would accept it for a signed type. A number that
  // overflows T or leaves characters over, such as "12a", gives an empty optional.
  if (field.starts_with('+')) field.remove_prefix(1);
  if (field.empty() || field.front() == '-' || field.front() == '+') return std::nullopt;
  T v{};
  const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (ec != std::errc() || ptr != field.data() + field.size()) return std::nullopt;
  return v;
}

// Seconds east of UTC of "Z", "z" or a sign followed by HH, HHMM, HH:MM or HH:MM:SS, without the 18-hour
// bound (the constructor reports an offset beyond it with its own text).
std::optional<std::int32_t> unbounded_offset(std::string_view text) {
  if (text == "Z" || text == "z") return 0;
  if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  const int sign = text[0] == '-' ? -1 : 1;
  std::string_view rest = text.substr(1);
  std::string compact;
  // Colons are dropped just where HH:MM:SS has them; one elsewhere stays in `compact` and fails
  // the digit check.
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == ':' && (i == 2 || i == 5)) continue;
    compact += rest[i];
  }
  if (!all_digits(compact) || (compact.size() != 2 && compact.size() != 4 && compact.size() != 6)) return std::nullopt;
  // With colons, all of them must be there: four digits need 4 + 2 - 1 = 5 characters and six need
  // 6 + 3 - 1 = 8. "05:3000" has 7 characters for six digits and is refused.
  if (rest.find(':') != std::string_view::npos && rest.size() != compact.size() + compact.size() / 2 - 1)
    return std::nullopt;
  const std::uint32_t hours = digits_value(compact.substr(0, 2));
  const std::uint32_t minutes = compact.size() >= 4 ? digits_value(compact.substr(2, 2)) : 0;
  const std::uint32_t seconds = compact.size() == 6 ? digits_value(compact.substr(4, 2)) : 0;
  if (minutes > 59 || seconds > 59) return std::nullopt;
  return sign * static_cast<std::int32_t>(hours * 3600 + minutes * 60 + seconds);
}

}  // namespace

std::optional<Date> parse_iso_date_form(std::string_view text) {
  text = datatypes::trim_unicode_whitespace(text);
  // The rest of the function cuts the text at byte positions, so a text with non-ASCII bytes is
  // refused first.
  if (text.size() < 4 || !std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::nullopt;
  const std::string_view year = text.substr(0, 4);
  if (!all_digits(year)) return std::nullopt;
  // What follows the year decides the form: W or -W is a week, another dash starts the dashed
  // forms, and bare digits are told apart by their number.
  const std::string_view rest = text.substr(4);
  if (rest.starts_with('W')) {
    const std::string_view w = rest.substr(1);
    if (w.size() == 2 && all_digits(w)) return week_form(year, w, {});
    if (w.size() == 3 && all_digits(w)) return week_form(year, w.substr(0, 2), w.substr(2));
    return std::nullopt;
  }
  if (rest.starts_with("-W")) {
    const std::string_view w = rest.substr(2);
    if (w.size() == 2 && all_digits(w)) return week_form(year, w, {});
    if (w.size() == 4 && all_digits(w.substr(0, 2)) && w[2] == '-' && all_digits(w.substr(3)))
      return week_form(year, w.substr(0, 2), w.substr(3));
    return std::nullopt;
  }
  if (rest.starts_with('-')) {
    const std::string_view fields = rest.substr(1);
    const auto dash = fields.find('-');
    if (dash == std::string_view::npos) {
      // Without a second dash the length decides: "2024-02" is a month, while "2024-060" is day 60
      // of the year, February 29.
      if (fields.size() == 2 && all_digits(fields)) return ymd(year, fields, "1");
      if (fields.size() == 3 && all_digits(fields)) return ordinal(year, fields);
      return std::nullopt;
    }
    const std::string_view month = fields.substr(0, dash), day = fields.substr(dash + 1);
    if (month.size() == 2 && day.size() == 2 && all_digits(month) && all_digits(day)) return ymd(year, month, day);
    return std::nullopt;
  }
  if (!rest.empty() && !all_digits(rest)) return std::nullopt;
  // "2024" is January 1, "202402" is February 1, "2024060" is day 60 and "20240229" is a month and
  // a day. A single digit after the year has no reading.
  switch (rest.size()) {
    case 0: return ymd(year, "1", "1");
    case 2: return ymd(year, rest, "1");
    case 3: return ordinal(year, rest);
    case 4: return ymd(year, rest.substr(0, 2), rest.substr(2));
    default: return std::nullopt;
  }
}

Outcome<DateReading> parse_lenient_date_text(std::string_view written) {
  const std::string_view text = datatypes::trim_unicode_whitespace(written);
  const std::string quoted = "'" + std::string(written) + "'";
  // Eight digits must be caught before the split at dashes, which would take "20200215" for a
  // year.
  if (text.size() == 8 && all_digits(text)) {
    const auto date = datatypes::parse_date_compact(text);
    if (!date) return fail("Invalid date: " + std::to_string(digits_value(text.substr(0, 4))) + "-" +
                           std::to_string(digits_value(text.substr(4, 2))) + "-" +
                           std::to_string(digits_value(text.substr(6, 2))) + " out of range");
    return DateReading{*date, DatePrecision::day};
  }
  std::string_view fields[3];
  std::size_t count = 0, begin = 0;
  for (;;) {
    const auto at = text.find('-', begin);
    // The check comes before the store, so a fourth field is refused without writing past the
    // array. An empty field, as in "2020-2-", is stored and then refused by integer_field.
    if (count == 3) return fail("Invalid date string " + quoted + ". Expected: 'YYYY', 'YYYY-M', 'YYYY-M-D' or 'YYYYMMDD'");
    fields[count++] = text.substr(begin, at == std::string_view::npos ? text.npos : at - begin);
    if (at == std::string_view::npos) break;
    begin = at + 1;
  }
  const auto year = integer_field<std::int32_t>(fields[0]);
  if (!year) return fail("Invalid year '" + std::string(fields[0]) + "' in date string " + quoted);
  std::uint32_t month = 1, day = 1;
  if (count >= 2) {
    const auto m = integer_field<std::uint32_t>(fields[1]);
    if (!m) return fail("Invalid month '" + std::string(fields[1]) + "' in date string " + quoted);
    month = *m;
  }
  if (count == 3) {
    const auto d = integer_field<std::uint32_t>(fields[2]);
    if (!d) return fail("Invalid day '" + std::string(fields[2]) + "' in date string " + quoted);
    day = *d;
  }
  const auto date = datatypes::date_from_ymd(*year, month, day);
  if (!date) {
    if (count == 1) return fail("Invalid date: year " + std::to_string(*year) + " out of range");
    if (count == 2) return fail("Invalid date: " + std::to_string(*year) + "-" + std::to_string(month) + " out of range");
    return fail("Invalid date: " + std::to_string(*year) + "-" + std::to_string(month) + "-" + std::to_string(day) +
                " out of range");
  }
  // The precision comes from the number of fields, not from the date: "2020-2" and "2020-2-1" give
  // the same date, but the first is marked as a month.
  return DateReading{*date, count == 1 ? DatePrecision::year : count == 2 ? DatePrecision::month : DatePrecision::day};
}

std::optional<DateTimeText> parse_datetime_with_offset(std::string_view text) {
  text = datatypes::trim_unicode_whitespace(text);
  const auto t = text.find_first_of("Tt ");
  if (t == std::string_view::npos) {
    // A date alone, read as midnight; only the lenient reader takes year-only and year-month texts here.
    const auto date = parse_lenient_date_text(text);
    if (!date) return std::nullopt;
    return DateTimeText{LocalDateTime{date->date, 0, 0}, std::nullopt};
  }
  const auto date = datatypes::parse_date_dashed(text.substr(0, t));
  if (!date) return std::nullopt;
  std::string_view time = text.substr(t + 1);
  std::optional<std::int32_t> offset;
  // The search covers the part after the separator, so the dashes of the date are not taken for an
  // offset sign. If no sign or Z is found, `offset` stays empty, which differs from the 0 that "Z"
  // gives.
  const auto sign = time.find_first_of("+-Zz");
  if (sign != std::string_view::npos) {
    offset = unbounded_offset(time.substr(sign));
    if (!offset) return std::nullopt;
    time = time.substr(0, sign);
  }
  // Minutes are required; a text without them is not a date-time.
  if (time.size() < 5 || time[2] != ':') return std::nullopt;
  const auto clock = datatypes::parse_time_of_day(time);
  LocalDateTime local{*date, 0, 0};
  if (clock) {
    local.secs = clock->seconds;
    local.frac = clock->nanos;
  } else if (time.size() >= 8 && time.substr(5, 3) == ":60") {
    // A leap second: second 59 with a fraction of a second or more.
    std::string as_59(time);
    // The text is read again with 59 in place of 60, and the extra second goes into the fraction.
    // "23:59:60.5" becomes second 86399 with 500,000,000 + 1,000,000,000 nanoseconds.
    as_59[6] = '5';
    as_59[7] = '9';
    const auto leap = datatypes::parse_time_of_day(as_59);
    if (!leap) return std::nullopt;
    local.secs = leap->seconds;
    local.frac = leap->nanos + static_cast<std::uint32_t>(datatypes::kNanosPerSecond);
  } else {
    return std::nullopt;
  }
  return DateTimeText{local, offset};
}

// The wall clock is UTC plus the offset. When that sum is out of range, the UTC reading is
// returned instead.
LocalDateTime wall_clock_of(const datatypes::ZonedDateTime& z) {
  return datatypes::shift_seconds(z.utc, z.offset_secs).value_or(z.utc);
}

// A time of day must stay below 24 hours, so a leap second is cut to the last nanosecond: seconds
// 86399 with fraction 1,500,000,000 gives 86,399,999,999,999.
std::uint64_t clamped_time_of_day(std::uint32_t seconds, std::uint32_t fraction) {
  return static_cast<std::uint64_t>(std::min<std::uint32_t>(seconds, 86'399)) * datatypes::kNanosPerSecond +
         std::min<std::uint32_t>(fraction, static_cast<std::uint32_t>(datatypes::kNanosPerSecond - 1));
}

// Fills in the missing half: a date gets midnight, and a time of day gets the day of Date{0}. For
// a text without a T the date form is tried before the clock, so "1230" is the year 1230 and not
// half past twelve.
std::optional<LocalDateTime> date_time_of_value(const Value& value) {
  static constexpr Date kEpoch{0};
  switch (value.kind()) {
    case ValueKind::String: {
      const std::string_view text = datatypes::trim_unicode_whitespace(value.as_string());
      const auto t = text.find('T');
      if (t == std::string_view::npos) {
        if (const auto date = parse_iso_date_form(text)) return LocalDateTime{*date, 0, 0};
      } else if (const auto date = parse_iso_date_form(text.substr(0, t))) {
        if (const auto clock = datatypes::parse_time_of_day(text.substr(t + 1)))
          return LocalDateTime{*date, clock->seconds, clock->nanos};
      }
      if (const auto clock = datatypes::parse_time_of_day(text)) return LocalDateTime{kEpoch, clock->seconds, clock->nanos};
      return std::nullopt;
    }
    case ValueKind::DateTime: return LocalDateTime{value.as_date(), 0, 0};
    case ValueKind::Timestamp: return value.as_timestamp();
    case ValueKind::LocalTime:
    case ValueKind::Time: {
      const std::uint64_t nanos = value.is(ValueKind::Time) ? value.as_time().nanos : value.as_local_time();
      return LocalDateTime{kEpoch, static_cast<std::uint32_t>(nanos / datatypes::kNanosPerSecond), static_cast<std::uint32_t>(nanos % datatypes::kNanosPerSecond)};
    }
    case ValueKind::ZonedDateTime: return wall_clock_of(value.as_zoned());
    default: return std::nullopt;
  }
}

std::optional<Date> date_of_value(const Value& value) {
  if (value.is(ValueKind::String)) {
    if (const auto date = parse_iso_date_form(value.as_string())) return date;
  }
  const auto t = date_time_of_value(value);
  if (!t) return std::nullopt;
  // A zoned value gives the date of its own wall clock: 23:30 UTC at +01:00 belongs to the next
  // day.
  return t->date;
}

// An offset is not part of the result, neither from a Time nor from a text; zone_of_map reads it
// separately. A text is tried as a time first and as a date-time after that.
std::optional<std::uint64_t> time_of_value(const Value& value) {
  switch (value.kind()) {
    case ValueKind::LocalTime: return value.as_local_time();
    case ValueKind::Time: return value.as_time().nanos;
    case ValueKind::String: {
      const auto reading = datatypes::parse_time_with_offset(value.as_string());
      // A reading of 24 hours or more is not returned as a time of day; such a text goes on to
      // date_time_of_value.
      if (reading && reading->nanos < 86'400 * datatypes::kNanosPerSecond) return reading->nanos;
      break;
    }
    default: break;
  }
  const auto t = date_time_of_value(value);
  if (!t) return std::nullopt;
  return clamped_time_of_day(t->secs, t->frac);
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
