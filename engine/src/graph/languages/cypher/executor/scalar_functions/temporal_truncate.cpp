/*
 * Turns one call of a truncate function into a truncated temporal value, with truncate_body as the
 * entry point. The function name picks the result kind and a bit mask of permitted units, the unit
 * text becomes one bit, and the source value is read as a local date and time. That reading is
 * rounded down, stored in a map with the caller's overrides, and handed to temporal_from_map,
 * which builds the result. Errors travel back as failed outcomes at each step, and the functions
 * here share no mutable state.
 */
#include <array>
#include <string>

#include "datatypes/temporal.hpp"
#include "graph/languages/cypher/executor/expression/temporal_calendar.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_map.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_text.hpp"

// The .truncate functions: the value is rounded down to the start of a unit on its wall clock, put into the
// overrides map under date, time or datetime, and built through the map form, so that overrides such as
// {day: 15} or {timezone: '+01:00'} apply on top of the truncated value.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using datatypes::Date;
using datatypes::LocalDateTime;


// One bit per unit, so that a set of permitted units is a plain mask and the check in
// truncate_body is a single AND.
enum Units : unsigned {
  kMillennium = 1u << 0,
  kCentury = 1u << 1,
  kDecade = 1u << 2,
  kYear = 1u << 3,
  kWeekYear = 1u << 4,
  kQuarter = 1u << 5,
  kMonth = 1u << 6,
  kWeek = 1u << 7,
  kDay = 1u << 8,
  kHour = 1u << 9,
  kMinute = 1u << 10,
  kSecond = 1u << 11,
  kMillisecond = 1u << 12,
  kMicrosecond = 1u << 13,
};
constexpr unsigned kDateUnits = kMillennium | kCentury | kDecade | kYear | kWeekYear | kQuarter | kMonth | kWeek | kDay;
// Day sits in both masks: for a time it clears the whole time of day, giving midnight.
constexpr unsigned kTimeUnits = kDay | kHour | kMinute | kSecond | kMillisecond | kMicrosecond;

// Names are lower case and matched exactly, so callers lower the text first. A new unit needs a
// bit, an entry here with a larger array size, a place in a mask and a case in
// truncate_local_datetime.
constexpr std::array<std::pair<std::string_view, unsigned>, 14> kUnitNames{{
    {"millennium", kMillennium}, {"century", kCentury}, {"decade", kDecade}, {"year", kYear},
    {"weekyear", kWeekYear},     {"quarter", kQuarter}, {"month", kMonth},   {"week", kWeek},
    {"day", kDay},               {"hour", kHour},       {"minute", kMinute}, {"second", kSecond},
    {"millisecond", kMillisecond}, {"microsecond", kMicrosecond},
}};

unsigned unit_of(std::string_view text) {
  for (const auto& [name, unit] : kUnitNames)
    if (name == text) return unit;
  // Zero shares no bit with any mask, so an unknown name fails the same check as a unit that the
  // target kind does not take.
  return 0;
}

// The year arrives in 64 bits because flooring can take it below kMinYear. The range check comes
// before the narrowing cast and the unchecked dereference, which both rely on it.
Outcome<Date> january_first(std::int64_t year) {
  if (year < datatypes::kMinYear || year > datatypes::kMaxYear) return fail("truncate(): result out of range");
  return *datatypes::date_from_ymd(static_cast<std::int32_t>(year), 1, 1);
}

// Years are floored, so negative years round towards the past.
Outcome<LocalDateTime> truncate_local_datetime(unsigned unit, const LocalDateTime& t) {
  const datatypes::YearMonthDay ymd = datatypes::date_to_ymd(t.date);
  const auto at_midnight = [](Outcome<Date> date) -> Outcome<LocalDateTime> {
    if (!date) return std::unexpected(date.error());
    return LocalDateTime{*date, 0, 0};
  };
  // Units below a day keep part of the source's time, so that time is checked first. A fraction of
  // a whole second or more is accepted up to two seconds, which leaves room for a leap second.
  const auto within_day = [&](std::uint32_t secs, std::uint32_t frac) -> Outcome<LocalDateTime> {
    if (t.secs >= 86'400 || t.frac >= 2 * datatypes::kNanosPerSecond) return fail("truncate(): bad time");
    return LocalDateTime{t.date, secs, frac};
  };
  // With floor division, year 1987 gives century 1900 and year -5 gives decade -10, where plain
  // integer division would give 0.
  switch (unit) {
    case kMillennium: return at_midnight(january_first(expression::floor_div(ymd.year, 1000) * 1000));
    case kCentury: return at_midnight(january_first(expression::floor_div(ymd.year, 100) * 100));
    case kDecade: return at_midnight(january_first(expression::floor_div(ymd.year, 10) * 10));
    case kYear: return at_midnight(january_first(ymd.year));
    // The ISO week year can differ from the calendar year: 2021-01-01 lies in week year 2020,
    // whose first Monday is 2019-12-30. That Monday may fall outside the calendar, hence the
    // check.
    case kWeekYear: {
      const auto monday = expression::monday_of_week_one(expression::iso_week_of(t.date).week_year);
      if (!monday) return fail("truncate(): result out of range");
      return LocalDateTime{*monday, 0, 0};
    }
    case kQuarter: return LocalDateTime{expression::first_day_of_quarter(t.date), 0, 0};
    case kMonth: return LocalDateTime{*datatypes::date_from_ymd(ymd.year, ymd.month, 1), 0, 0};
    case kWeek: {
      // Monday is day 1, so a Wednesday (3) goes back two days. The cast makes the negation
      // signed.
      const auto monday = datatypes::date_add_days(t.date, -static_cast<std::int64_t>(expression::iso_day_of_week(t.date) - 1));
      if (!monday) return fail("truncate(): result out of range");
      return LocalDateTime{*monday, 0, 0};
    }
    case kDay: return LocalDateTime{t.date, 0, 0};
    // Integer division drops the remainder: 12:34:56 is 45,296 seconds, which becomes 43,200 for
    // hour and 45,240 for minute.
    case kHour: return within_day(t.secs / 3600 * 3600, 0);
    case kMinute: return within_day(t.secs / 60 * 60, 0);
    case kSecond: return within_day(t.secs, 0);
    case kMillisecond: return within_day(t.secs, t.frac / 1'000'000 * 1'000'000);
    case kMicrosecond: return within_day(t.secs, t.frac / 1'000 * 1'000);
    default: return fail("internal error: truncation unit without a rule");
  }
}

// The function member is a view of the name in the call, so this must not outlive that name.
struct TruncationKind {
  std::string_view function;
  TemporalKind kind;
  unsigned units;
};

TruncationKind kind_of_call(std::string_view name) {
  if (name == "date.truncate") return {name, TemporalKind::date, kDateUnits};
  if (name == "localtime.truncate") return {name, TemporalKind::localtime, kTimeUnits};
  if (name == "time.truncate") return {name, TemporalKind::time, kTimeUnits};
  if (name == "localdatetime.truncate") return {name, TemporalKind::localdatetime, kDateUnits | kTimeUnits};
  // Any name not matched above is treated as datetime.truncate.
  return {name, TemporalKind::datetime, kDateUnits | kTimeUnits};
}

// An override of a finer sub-second field (a microsecond or a nanosecond) replaces the whole fraction when
// the map form reads it alone, so the millisecond (and, under microsecond, the microsecond) that the unit
// keeps is written into the overrides beside it, unless the overrides set that field themselves.
void keep_truncated_fraction(unsigned unit, std::uint32_t frac, datatypes::PropMap& map) {
  if (unit != kMillisecond && unit != kMicrosecond) return;
  const bool finer = map.get("microsecond") != nullptr || map.get("nanosecond") != nullptr;
  const bool millisecond_set = map.get("millisecond") != nullptr;
  // Without a sub-second override the truncated value's own fraction stands and nothing has to be
  // added.
  if (!finer && !millisecond_set) return;
  if (!millisecond_set) map.insert("millisecond", Value::int64(frac / 1'000'000));
  // With unit microsecond, a fraction of 123,456,000 and {nanosecond: 7}, the map gains
  // millisecond 123 and microsecond 456. With {millisecond: 5} it gains just microsecond 456.
  if (unit == kMicrosecond && map.get("microsecond") == nullptr)
    map.insert("microsecond", Value::int64(frac / 1'000 % 1'000));
}

// Changes ASCII letters and leaves other bytes alone, so 'MONTH' is accepted as 'month'.
std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

EvalResult truncate_body(const ScalarCall& call) {
  const TruncationKind target = kind_of_call(call.name);
  const std::string name(call.name);
  // The count is settled first because the reads below index the arguments directly.
  if (call.args.size() != 2 && call.args.size() != 3)
    return fail(name + "() requires 2 or 3 arguments: " + name + "(unit, temporal [, overrides])");
  auto unit_value = argument(call, 0);
  if (!unit_value) return unit_value;
  auto temporal = argument(call, 1);
  if (!temporal) return temporal;
  Value overrides = Value::null();
  if (call.args.size() == 3) {
    auto given = argument(call, 2);
    if (!given) return given;
    overrides = std::move(*given);
  }
  // All arguments have been read by now, so an error in the overrides is reported even when the
  // unit or the value is Null. Null wins over the kind checks that follow.
  if (unit_value->is_null() || temporal->is_null()) return Value::null();
  if (!unit_value->is(ValueKind::String)) return fail(name + "(): the unit must be a string");
  const std::string unit_text = ascii_lower(unit_value->as_string());
  const unsigned unit = unit_of(unit_text);
  if ((unit & target.units) == 0) return fail(name + "(): unit '" + unit_text + "' is not valid for this type");
  const auto local = date_time_of_value(*temporal);
  if (!local) {
    return fail(name + "(): the second argument must be a temporal value, got " +
                std::string(datatypes::value_kind_name(temporal->kind())));
  }
  auto truncated = truncate_local_datetime(unit, *local);
  if (!truncated) return std::unexpected(truncated.error());
  if (!overrides.is_null() && !overrides.is(ValueKind::Map)) {
    return fail(name + "(): the override argument must be a map, got " +
                std::string(datatypes::value_kind_name(overrides.kind())));
  }
  // Null overrides count as an empty map. The truncated value is added to this local map.
  datatypes::PropMap map = overrides.is(ValueKind::Map) ? overrides.as_map() : datatypes::PropMap();
  keep_truncated_fraction(unit, truncated->frac, map);
  const bool has_timezone = map.get("timezone") != nullptr;
  // Used by the two time kinds; the date-time kinds pass the truncated value on whole. A leap
  // second at 86,399 seconds ends up at 23:59:59.999999999.
  const std::uint64_t time_of_day = clamped_time_of_day(truncated->secs, truncated->frac);
  switch (target.kind) {
    case TemporalKind::date: map.insert("date", Value::date(truncated->date)); break;
    case TemporalKind::localtime: map.insert("time", Value::local_time(time_of_day)); break;
    case TemporalKind::time: {
      // When the overrides name a timezone, the time goes in without an offset, leaving the zone
      // to the override.
      if (has_timezone) {
        map.insert("time", Value::local_time(time_of_day));
      } else {
        // A Time source keeps its own offset; other kinds are given offset 0.
        const std::int32_t offset = temporal->is(ValueKind::Time) ? temporal->as_time().offset_secs : 0;
        map.insert("time", Value::time(datatypes::TimeWithOffset{time_of_day, offset}));
      }
      break;
    }
    case TemporalKind::localdatetime: map.insert("datetime", Value::timestamp(*truncated)); break;
    case TemporalKind::datetime: {
      if (has_timezone) {
        map.insert("datetime", Value::timestamp(*truncated));
        break;
      }
      ZoneSpec zone = std::int32_t{0};
      if (temporal->is(ValueKind::ZonedDateTime)) {
        const datatypes::ZonedDateTime& z = temporal->as_zoned();
        // A nonzero zone number means a named zone, passed on together with the source's offset;
        // otherwise the offset alone is the zone.
        zone = z.zone.number != 0 ? ZoneSpec(NamedZone{z.zone, z.offset_secs}) : ZoneSpec(z.offset_secs);
      }
      // The zone is applied to the truncated wall clock, not to the source instant, because a
      // named zone can have another offset there: a July value truncated to year lands in January.
      auto placed = zoned_from_local(*truncated, zone);
      if (!placed) return std::unexpected(placed.error());
      map.insert("datetime", Value::zoned(*placed));
      break;
    }
  }
  return temporal_from_map(target.kind, map);
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
