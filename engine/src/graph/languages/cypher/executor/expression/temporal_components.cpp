/*
 * Answers property names on temporal values by dispatching on the value's kind to a helper that
 * compares the name with the ones it knows. The helpers nest: a zoned value is shifted to its wall
 * clock and read as a local date-time, which tries the time names and then the date names. A
 * helper returns none for a name it does not know, and the public entry turns that into Null,
 * keeping none for values that are not temporal. Date strings have their own entry, which parses
 * the text and reuses the date helper.
 */
#include "graph/languages/cypher/executor/expression/temporal_components.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "datatypes/local_datetime.hpp"
#include "datatypes/temporal.hpp"
#include "datatypes/time_of_day.hpp"
#include "datatypes/time_zone.hpp"
#include "graph/languages/cypher/executor/expression/temporal_calendar.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

using datatypes::Date;
using datatypes::Value;


std::optional<Value> date_component(Date date, std::string_view name) {
  const datatypes::YearMonthDay ymd = datatypes::date_to_ymd(date);
  if (name == "year") return Value::int64(ymd.year);
  if (name == "month") return Value::int64(ymd.month);
  if (name == "day") return Value::int64(ymd.day);
  if (name == "quarter") return Value::int64(quarter_of(date));
  // Week and week-year come from the same calculation and belong together: 2021-01-01 is a Friday
  // whose week has its Thursday on 2020-12-31, so it reads as week 53 of week-year 2020.
  if (name == "week") return Value::int64(iso_week_of(date).week);
  if (name == "weekYear") return Value::int64(iso_week_of(date).week_year);
  if (name == "weekDay" || name == "dayOfWeek") return Value::int64(iso_day_of_week(date));
  if (name == "dayOfYear" || name == "ordinalDay") return Value::int64(day_of_year(date));
  // The first day of the quarter counts as 1, so May 15 gives 45: 44 days after April 1, plus one.
  if (name == "dayOfQuarter") return Value::int64(date.days - first_day_of_quarter(date).days + 1);
  return std::nullopt;
}

// Without an offset the zone names read as none, which is how local times and local date-times
// share this code with times that carry one.
std::optional<Value> time_component(std::uint64_t nanos_of_day, std::optional<std::int32_t> offset,
                                    std::string_view name) {
  const auto nanos = static_cast<std::int64_t>(nanos_of_day);
  if (name == "hour") return Value::int64(nanos / (3600 * datatypes::kSignedNanosPerSecond));
  if (name == "minute") return Value::int64(nanos / (60 * datatypes::kSignedNanosPerSecond) % 60);
  if (name == "second") return Value::int64(nanos / datatypes::kSignedNanosPerSecond % 60);
  // The three sub-second names each give the whole fraction in their own unit, not the digits left
  // over by the larger one: 0.123456789 s reads as nanosecond 123456789, millisecond 123 and
  // microsecond 123456.
  if (name == "nanosecond") return Value::int64(nanos % datatypes::kSignedNanosPerSecond);
  if (name == "millisecond") return Value::int64(nanos % datatypes::kSignedNanosPerSecond / 1'000'000);
  if (name == "microsecond") return Value::int64(nanos % datatypes::kSignedNanosPerSecond / 1'000);
  if (!offset) return std::nullopt;
  if (name == "offsetSeconds") return Value::int64(*offset);
  if (name == "offsetMinutes") return Value::int64(*offset / 60);
  if (name == "timezone" || name == "offset") return Value::string(datatypes::format_utc_offset(*offset));
  return std::nullopt;
}

std::optional<Value> local_datetime_component(const datatypes::LocalDateTime& t, std::string_view name) {
  const std::int64_t epoch = static_cast<std::int64_t>(t.date.days) * 86'400 + t.secs;
  // The fraction counts forward from the second even before 1970, so 1969-12-31T23:59:59.5 is -1 *
  // 1000 + 500 = -500.
  if (name == "epochMillis") return Value::int64(epoch * 1000 + t.frac / 1'000'000);
  if (name == "epochSeconds") return Value::int64(epoch);
  // A leap-second fraction is capped just below one second, so that it reads as the last
  // nanosecond of its second; uncapped, 23:59:59 with such a fraction would read as hour 24.
  const std::uint64_t nanos = static_cast<std::uint64_t>(t.secs) * datatypes::kSignedNanosPerSecond + std::min<std::uint32_t>(t.frac, datatypes::kSignedNanosPerSecond - 1);
  if (auto c = time_component(nanos, std::nullopt, name)) return c;
  return date_component(t.date, name);
}

// A 128-bit total outside the 64-bit range reads as Null, not as a wrapped number.
Value int64_or_null(__int128 v) {
  if (v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min())
    return Value::null();
  return Value::int64(static_cast<std::int64_t>(v));
}

// Rounds toward negative infinity: a duration of -1,500,000 ns has -2 milliseconds, where plain
// division would give -1.
__int128 floor_div128(__int128 a, __int128 b) {
  __int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Months, days and seconds are three separate groups and none is converted into another: 14 months
// give years 1, quarters 4 and monthsOfYear 2, but days 0. Plain division truncates toward zero,
// so the remainders take the sign of their group: -1 month has years 0 and monthsOfYear -1.
std::optional<Value> duration_component(const datatypes::Duration& d, std::string_view name) {
  const std::int64_t m = d.months, days = d.days, s = d.seconds, n = d.nanos;
  // 128 bits are needed because a 64-bit nanosecond count ends at about 292 years.
  const __int128 total = static_cast<__int128>(s) * datatypes::kSignedNanosPerSecond + n;
  if (name == "years") return Value::int64(m / 12);
  if (name == "quarters") return Value::int64(m / 3);
  if (name == "months") return Value::int64(m);
  if (name == "weeks") return Value::int64(days / 7);
  if (name == "days") return Value::int64(days);
  if (name == "hours") return Value::int64(s / 3600);
  if (name == "minutes") return Value::int64(s / 60);
  if (name == "seconds") return Value::int64(s);
  if (name == "milliseconds") return int64_or_null(floor_div128(total, 1'000'000));
  if (name == "microseconds") return int64_or_null(floor_div128(total, 1'000));
  if (name == "nanoseconds") return int64_or_null(total);
  if (name == "quartersOfYear") return Value::int64(m % 12 / 3);
  if (name == "monthsOfYear") return Value::int64(m % 12);
  if (name == "monthsOfQuarter") return Value::int64(m % 3);
  if (name == "daysOfWeek") return Value::int64(days % 7);
  if (name == "minutesOfHour") return Value::int64(s / 60 - (s / 3600) * 60);
  if (name == "secondsOfMinute") return Value::int64(s % 60);
  if (name == "nanosecondsOfSecond") return Value::int64(n);
  if (name == "millisecondsOfSecond") return Value::int64(n / 1'000'000);
  if (name == "microsecondsOfSecond") return Value::int64(n / 1'000);
  return std::nullopt;
}

std::optional<Value> zoned_component(const datatypes::ZonedDateTime& z, std::string_view name) {
  if (name == "offset") return Value::string(datatypes::format_utc_offset(z.offset_secs));
  if (name == "timezone") {
    // A zone with a number answers with its name; number 0 has only the offset to show.
    if (z.zone.number != 0) return Value::string(std::string(datatypes::zone_name(z.zone)));
    return Value::string(datatypes::format_utc_offset(z.offset_secs));
  }
  if (name == "offsetSeconds") return Value::int64(z.offset_secs);
  if (name == "offsetMinutes") return Value::int64(z.offset_secs / 60);
  // Epoch counts are measured in UTC, so these names must be answered before the shift to the wall
  // clock, which would add the offset to them.
  if (name == "epochMillis" || name == "epochSeconds") return local_datetime_component(z.utc, name);
  // The wall clock of an instant at the very end of the range may leave it; the UTC reading stands in.
  const auto local = datatypes::shift_seconds(z.utc, z.offset_secs);
  return local_datetime_component(local ? *local : z.utc, name);
}

}  // namespace

// The outer optional tells the caller whether the value is temporal at all, while Null inside it
// means that the kind lacks this name.
std::optional<Value> temporal_component(const Value& value, std::string_view name) {
  std::optional<Value> found;
  switch (value.kind()) {
    case datatypes::ValueKind::DateTime: {
      const Date date = value.as_date();
      // The DateTime kind is read as a bare date here, so its clock parts are zero; the sub-second
      // names are not among them and end as Null.
      if (name == "hour" || name == "minute" || name == "second") return Value::int64(0);
      if (name == "epochMillis") return Value::int64(static_cast<std::int64_t>(date.days) * 86'400'000);
      if (name == "epochSeconds") return Value::int64(static_cast<std::int64_t>(date.days) * 86'400);
      found = date_component(date, name);
      break;
    }
    case datatypes::ValueKind::Timestamp: found = local_datetime_component(value.as_timestamp(), name); break;
    case datatypes::ValueKind::LocalTime: found = time_component(value.as_local_time(), std::nullopt, name); break;
    case datatypes::ValueKind::Time:
      found = time_component(value.as_time().nanos, value.as_time().offset_secs, name);
      break;
    case datatypes::ValueKind::ZonedDateTime: found = zoned_component(value.as_zoned(), name); break;
    case datatypes::ValueKind::Duration: found = duration_component(value.as_duration(), name); break;
    default: return std::nullopt;
  }
  return found ? std::move(*found) : Value::null();
}

// The name is tested first, so that other properties of a string cost no parsing. Looking for the
// dot refuses a text such as 2024-01-02T03:04:05.000, whose fraction is zero but still written
// out.
std::optional<Value> string_date_component(std::string_view text, std::string_view name) {
  if (name != "year" && name != "month" && name != "day") return std::nullopt;
  std::optional<Date> date = datatypes::parse_date_dashed(text);
  if (!date) {
    const auto t = datatypes::parse_local_datetime_iso(text);
    // Only whole seconds: the pattern has no fraction.
    if (t && t->frac == 0 && text.find('.') == std::string_view::npos) date = t->date;
  }
  if (!date) return std::nullopt;
  return date_component(*date, name);
}

}  // namespace tessel::graph::languages::cypher::executor::expression
