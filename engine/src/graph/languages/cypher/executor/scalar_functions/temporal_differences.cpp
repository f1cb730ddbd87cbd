/*
 * Measures the distance between two temporal values as a duration or a day count. The bodies check
 * the argument count, evaluate both arguments with two_arguments and return Null if either is
 * Null. Date-times are then reduced to LocalDateTime readings and subtracted as 128-bit
 * nanoseconds, except that months are counted on the calendar. duration.between splits the result
 * into days and a rest, the duration.in* functions fill a single unit, and date_diff returns an
 * integer.
 */
#include <limits>
#include <optional>
#include <string>
#include <tuple>

#include "datatypes/local_datetime.hpp"
#include "datatypes/temporal.hpp"
#include "graph/languages/cypher/executor/expression/temporal_arithmetic.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_text.hpp"

// Differences between temporal values. Days are whole 86,400-second steps of the local readings (zoned pairs
// compare their UTC readings), so a difference across a daylight-saving change counts elapsed time.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using datatypes::LocalDateTime;


// 64-bit nanoseconds would cover only about 292 years either side of the epoch, hence the 128-bit
// product. The fraction is added for earlier instants too: half a second before the epoch is
// second -1 plus 500,000,000.
__int128 nanos_since_epoch(const LocalDateTime& t) {
  return static_cast<__int128>(datatypes::epoch_seconds(t)) * datatypes::kSignedNanosPerSecond + t.frac;
}

// The wall-clock date-time a value stands for in date_diff and the duration.in* functions.
std::optional<LocalDateTime> naive_reading(const Value& v) {
  switch (v.kind()) {
    case ValueKind::DateTime: return LocalDateTime{v.as_date(), 0, 0};
    case ValueKind::Timestamp: return v.as_timestamp();
    case ValueKind::ZonedDateTime: return wall_clock_of(v.as_zoned());
    // A time of day has no date to count from, so it yields nothing and the caller reports the
    // kind error.
    default: return std::nullopt;
  }
}

// The rest is below a day or two, so its seconds always fit.
datatypes::Duration duration_of_nanos(std::int64_t days, __int128 rest) {
  const expression::SplitNanos split = expression::split_total_nanos(rest).value_or(expression::SplitNanos{});
  datatypes::Duration d;
  // The cast relies on the caller having checked that days fits in 32 bits.
  d.days = static_cast<std::int32_t>(days);
  d.seconds = split.seconds;
  d.nanos = split.nanos;
  return d;
}

EvalResult local_datetime_between(const LocalDateTime& start, const LocalDateTime& end) {
  const __int128 difference = nanos_since_epoch(end) - nanos_since_epoch(start);
  // Truncation toward zero gives the days and the rest the same sign: 36 hours is 1 day and 12
  // hours, and -36 hours is -1 day and -12 hours.
  const __int128 days = difference / datatypes::kSignedNanosPerDay;
  if (days > std::numeric_limits<std::int32_t>::max() || days < std::numeric_limits<std::int32_t>::min())
    return fail("duration.between() day component exceeds the supported i32 range");
  return Value::duration(duration_of_nanos(static_cast<std::int64_t>(days), difference - days * datatypes::kSignedNanosPerDay));
}

bool is_time_of_day(const Value& v) { return v.is(ValueKind::LocalTime) || v.is(ValueKind::Time); }

EvalResult duration_between(const Value& start, const Value& end) {
  if (is_time_of_day(start) || is_time_of_day(end)) {
    if (!is_time_of_day(start) || !is_time_of_day(end))
      return fail("duration.between() cannot mix a time of day with a date or datetime");
    // Offsets count only when both sides have one: from 10:00+01:00 to 10:00Z is 09:00 to 10:00
    // UTC, one hour. If either side is a local time, both are compared by their clock readings.
    const bool both_offset = start.is(ValueKind::Time) && end.is(ValueKind::Time);
    const auto reading = [&](const Value& v) -> std::int64_t {
      if (both_offset) return v.as_time().utc_nanos();
      return static_cast<std::int64_t>(v.is(ValueKind::Time) ? v.as_time().nanos : v.as_local_time());
    };
    return Value::duration(duration_of_nanos(0, static_cast<__int128>(reading(end)) - reading(start)));
  }
  // Two zoned values are compared as instants. A zoned value paired with a local one falls through
  // to its wall clock, as the local side has no offset to convert by.
  if (start.is(ValueKind::ZonedDateTime) && end.is(ValueKind::ZonedDateTime))
    return local_datetime_between(start.as_zoned().utc, end.as_zoned().utc);
  const auto a = naive_reading(start), b = naive_reading(end);
  if (!a || !b) return fail("duration.between() arguments must be datetime values");
  return local_datetime_between(*a, *b);
}

std::int64_t months_between(const LocalDateTime& start, const LocalDateTime& end) {
  const auto s = datatypes::date_to_ymd(start.date), e = datatypes::date_to_ymd(end.date);
  // Counts month boundaries first; the two corrections below then drop a month that is not
  // complete.
  std::int64_t m = (static_cast<std::int64_t>(e.year) - s.year) * 12 + (static_cast<std::int64_t>(e.month) - s.month);
  const auto within_month = [](const datatypes::YearMonthDay& ymd, const LocalDateTime& t) {
    return std::tuple(ymd.day, t.secs, t.frac);
  };
  // The day is compared first, then the time. From January 31 to February 29 is one boundary, but
  // 29 < 31, so the result is 0. The next line mirrors this for negative spans, so both directions
  // round toward zero.
  if (m > 0 && within_month(e, end) < within_month(s, start)) --m;
  if (m < 0 && within_month(e, end) > within_month(s, start)) ++m;
  return m;
}

// Both arguments evaluated; Null when either is Null, else the pair.
struct Pair {
  Value first, second;
  bool has_null = false;
};
Outcome<Pair> two_arguments(const ScalarCall& call) {
  // Callers must have checked that there are two arguments. Both are evaluated before Null is
  // considered, so an error in the second surfaces even if the first is Null.
  auto a = argument(call, 0);
  if (!a) return std::unexpected(a.error());
  auto b = argument(call, 1);
  if (!b) return std::unexpected(b.error());
  // Must be computed before the values are moved into the pair.
  const bool has_null = a->is_null() || b->is_null();
  return Pair{std::move(*a), std::move(*b), has_null};
}

enum class InUnit { days, months, seconds };

// Fills one unit and leaves the other components at their defaults. Zoned values enter by their
// wall clocks, through naive_reading.
EvalResult duration_in(const ScalarCall& call, InUnit unit) {
  const std::string name(call.name);
  if (call.args.size() != 2) return fail(name + "() requires 2 date or datetime arguments");
  auto pair = two_arguments(call);
  if (!pair) return std::unexpected(pair.error());
  if (pair->has_null) return Value::null();
  const auto a = naive_reading(pair->first), b = naive_reading(pair->second);
  if (!a || !b) return fail(name + "() arguments must be dates or datetimes");
  datatypes::Duration d;
  if (unit == InUnit::months) {
    const std::int64_t months = months_between(*a, *b);
    if (months > std::numeric_limits<std::int32_t>::max() || months < std::numeric_limits<std::int32_t>::min())
      return fail(name + "() result exceeds the supported range");
    d.months = static_cast<std::int32_t>(months);
    return Value::duration(d);
  }
  const __int128 difference = nanos_since_epoch(*b) - nanos_since_epoch(*a);
  if (unit == InUnit::days) {
    // The part below a full day is dropped: 47 hours gives 1 day and -47 hours gives -1.
    const __int128 days = difference / datatypes::kSignedNanosPerSecond / 86'400;
    if (days > std::numeric_limits<std::int32_t>::max() || days < std::numeric_limits<std::int32_t>::min())
      return fail(name + "() result exceeds the supported range");
    d.days = static_cast<std::int32_t>(days);
    return Value::duration(d);
  }
  // Days are not split off here, so 25 hours comes out as 90,000 seconds.
  const auto split = expression::split_total_nanos(difference);
  if (!split) return fail(name + "() result exceeds the supported range");
  d.seconds = split->seconds;
  d.nanos = split->nanos;
  return Value::duration(d);
}

}  // namespace

EvalResult duration_between_body(const ScalarCall& call) {
  if (call.args.size() != 2) return fail("duration.between() requires 2 datetime arguments");
  auto pair = two_arguments(call);
  if (!pair) return std::unexpected(pair.error());
  if (pair->has_null) return Value::null();
  return duration_between(pair->first, pair->second);
}

EvalResult duration_in_days_body(const ScalarCall& call) { return duration_in(call, InUnit::days); }
EvalResult duration_in_months_body(const ScalarCall& call) { return duration_in(call, InUnit::months); }
EvalResult duration_in_seconds_body(const ScalarCall& call) { return duration_in(call, InUnit::seconds); }

EvalResult date_diff_body(const ScalarCall& call) {
  if (call.args.size() != 2) return fail("date_diff() requires 2 date arguments");
  auto pair = two_arguments(call);
  if (!pair) return std::unexpected(pair.error());
  if (pair->has_null) return Value::null();
  const auto a = naive_reading(pair->first), b = naive_reading(pair->second);
  if (!a || !b) return fail("date_diff() arguments must be dates");
  // First minus second, the reverse of the duration functions: 2024-03-15 against 2024-03-10 gives
  // 5. The division then drops any part of a day.
  const __int128 difference = nanos_since_epoch(*a) - nanos_since_epoch(*b);
  return Value::int64(static_cast<std::int64_t>(difference / datatypes::kSignedNanosPerDay));
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
