/*
 * Moves dates and date-times by months, days and exact elapsed time, and splits nanosecond totals
 * into seconds and a non-negative rest. A duration is applied from its largest unit down: months
 * change the date, days follow as steps of 86,400 seconds, and seconds and nanos come last. For
 * zoned values the first two steps work on the local wall clock and the last on UTC. An
 * intermediate result out of range ends the calculation, even if a later step would bring it back.
 */
#include "graph/languages/cypher/executor/expression/temporal_arithmetic.hpp"

#include <limits>

#include "datatypes/local_datetime.hpp"
#include "datatypes/temporal.hpp"
#include "datatypes/time_zone.hpp"
#include "graph/languages/cypher/executor/expression/temporal_calendar.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

using datatypes::Date;
using datatypes::LocalDateTime;

namespace {


// The month must be 1 to 12, as it indexes the table; February is settled by the leap rule
// instead, so 1900 gives 28 and 2000 gives 29.
std::uint32_t days_in_month(std::int32_t year, std::uint32_t month) {
  static constexpr std::uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month != 2) return kDays[month - 1];
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return leap ? 29 : 28;
}

}  // namespace

std::optional<Date> date_plus_months(Date date, std::int64_t months) {
  if (months == 0) return date;
  if (months >= (std::int64_t{1} << 31) || months <= -(std::int64_t{1} << 31)) return std::nullopt;
  const datatypes::YearMonthDay ymd = datatypes::date_to_ymd(date);
  // Counting months from year 0 makes the addition plain integer arithmetic: 2023-01-31 plus 1
  // gives 2023 * 12 + 0 + 1 = 24277, hence year 2023, month 2, and day 31 clamped to 28. Floor
  // division keeps the month in 1 to 12 for a negative index too.
  const std::int64_t index = static_cast<std::int64_t>(ymd.year) * 12 + (ymd.month - 1) + months;
  const std::int64_t year = floor_div(index, 12);
  if (year < datatypes::kMinYear || year > datatypes::kMaxYear) return std::nullopt;
  const auto month = static_cast<std::uint32_t>(index - year * 12 + 1);
  const std::uint32_t day = std::min(ymd.day, days_in_month(static_cast<std::int32_t>(year), month));
  return datatypes::date_from_ymd(static_cast<std::int32_t>(year), month, day);
}

bool elapsed_in_bounds(std::int64_t seconds, std::int32_t nanos) {
  if (nanos < 0 || nanos >= datatypes::kSignedNanosPerSecond) return false;
  // The product needs 128 bits, since a large second count times 1000 passes 64 bits before it can
  // be compared.
  const __int128 millis = static_cast<__int128>(seconds) * 1000 + nanos / 1'000'000;
  constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
  return millis <= kMax && millis >= -kMax;
}

std::optional<LocalDateTime> add_elapsed(const LocalDateTime& t, std::int64_t seconds, std::int32_t nanos) {
  if (!elapsed_in_bounds(seconds, nanos)) return std::nullopt;
  if (nanos == 0) return datatypes::shift_seconds(t, seconds);
  // 900,000,000 plus 200,000,000 leaves 100,000,000 and carries one second; a leap-second fraction
  // of 1,500,000,000 plus 600,000,000 carries two.
  std::int64_t frac = static_cast<std::int64_t>(t.frac) + nanos;
  std::int64_t carry = 0;
  // A leap-second fraction (one second or more) stays as it is when nothing below a second is added.
  while (frac >= datatypes::kSignedNanosPerSecond) {
    frac -= datatypes::kSignedNanosPerSecond;
    ++carry;
  }
  if (seconds > std::numeric_limits<std::int64_t>::max() - carry) return std::nullopt;
  auto moved = datatypes::shift_seconds(t, seconds + carry);
  if (!moved) return std::nullopt;
  moved->frac = static_cast<std::uint32_t>(frac);
  return moved;
}

// Months go before days because clamping makes the order matter: 2023-01-30 plus one month and one
// day is February 28, then March 1, while days first would give January 31, then February 28.
std::optional<LocalDateTime> timestamp_plus_duration(const LocalDateTime& t, std::int64_t months, std::int64_t days,
                                                     std::int64_t seconds, std::int32_t nanos) {
  LocalDateTime current = t;
  if (months != 0) {
    const auto date = date_plus_months(t.date, months);
    if (!date) return std::nullopt;
    current.date = *date;
  }
  std::int64_t day_seconds = 0;
  if (__builtin_mul_overflow(days, std::int64_t{86'400}, &day_seconds)) return std::nullopt;
  auto shifted = add_elapsed(current, day_seconds, 0);
  if (!shifted) return std::nullopt;
  return add_elapsed(*shifted, seconds, nanos);
}

datatypes::Value zoned_plus_duration(const LocalDateTime& utc, std::int32_t offset, datatypes::ZoneId zone,
                                     std::int64_t months, std::int64_t days, std::int64_t seconds,
                                     std::int32_t nanos) {
  LocalDateTime moved = utc;
  std::int32_t result_offset = offset;
  // A purely elapsed duration skips the wall clock, so an instant in a repeated local hour is
  // moved without being resolved again.
  if (months != 0 || days != 0) {
    auto local = datatypes::shift_seconds(utc, offset);
    if (!local) return datatypes::Value::null();
    if (months != 0) {
      const auto date = date_plus_months(local->date, months);
      if (!date) return datatypes::Value::null();
      local->date = *date;
    }
    std::int64_t day_seconds = 0;
    if (__builtin_mul_overflow(days, std::int64_t{86'400}, &day_seconds)) return datatypes::Value::null();
    local = add_elapsed(*local, day_seconds, 0);
    if (!local) return datatypes::Value::null();
    if (zone.number != 0) {
      // The wall clock decides: a repeated local time keeps the value's own offset when it is one of the two.
      const auto instant = datatypes::localize(zone, *local, offset);
      if (!instant) return datatypes::Value::null();
      moved = instant->utc;
    } else {
      const auto back = datatypes::shift_seconds(*local, -static_cast<std::int64_t>(offset));
      if (!back) return datatypes::Value::null();
      moved = *back;
    }
  }
  const auto elapsed = add_elapsed(moved, seconds, nanos);
  if (!elapsed) return datatypes::Value::null();
  // The offset is read again at the final instant, as the days or the elapsed seconds may have
  // crossed an offset change.
  if (zone.number != 0) result_offset = datatypes::offset_at_utc(zone, *elapsed);
  return datatypes::Value::zoned(datatypes::ZonedDateTime{*elapsed, zone, result_offset});
}

std::optional<SplitNanos> split_total_nanos(__int128 total) {
  __int128 seconds = total / datatypes::kSignedNanosPerSecond;
  __int128 rest = total % datatypes::kSignedNanosPerSecond;
  // C++ division truncates toward zero, so a negative rest borrows a second: a total of -1 becomes
  // seconds -1 and nanos 999,999,999.
  if (rest < 0) {
    rest += datatypes::kSignedNanosPerSecond;
    --seconds;
  }
  if (seconds > std::numeric_limits<std::int64_t>::max() || seconds < std::numeric_limits<std::int64_t>::min())
    return std::nullopt;
  return SplitNanos{static_cast<std::int64_t>(seconds), static_cast<std::int32_t>(rest)};
}

}  // namespace tessel::graph::languages::cypher::executor::expression
