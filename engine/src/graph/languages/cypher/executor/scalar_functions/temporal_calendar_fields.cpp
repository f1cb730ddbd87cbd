/*
 * Resolves a set of optional date fields to one date, trying four readings in order: ISO week,
 * ordinal day, quarter, then year-month-day. A field left out comes from the base date if there is
 * one, else it defaults to 1; the year has no such default and is reported as missing. week_date
 * and quarter_date give bare error texts, to which resolve_date_fields adds the function name.
 * Fields stay 64-bit until a range check allows the narrowing that the calendar functions need.
 */
#include "graph/languages/cypher/executor/scalar_functions/temporal_calendar_fields.hpp"

#include <cstdio>
#include <limits>
#include <string>

#include "graph/languages/cypher/executor/expression/temporal_calendar.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using datatypes::Date;
using expression::iso_day_of_week;
using expression::iso_week_of;

std::unexpected<Failure> prefixed(std::string_view function, std::string_view text) {
  return fail(std::string(function) + "(): " + std::string(text));
}

// Must hold before a year is cast to 32 bits, or an oversized year would wrap into a different
// one.
bool fits_i32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// Two is a minimum width, not a limit: 7 gives "07" and 123 gives "123". The buffer holds the
// longest 64-bit number with its sign.
std::string two_digits(std::int64_t v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(v));
  return buffer;
}

}  // namespace

// The function name appears at both ends of the text: "date(): 2023-02-30 is not a valid date".
std::string invalid_calendar_date_error(std::string_view function, std::int64_t year, std::int64_t month,
                                        std::int64_t day) {
  return std::string(function) + "(): " + std::to_string(year) + "-" + two_digits(month) + "-" + two_digits(day) +
         " is not a valid " + std::string(function);
}

// Adds 1 to week_year, so the caller must keep it below the 64-bit maximum; resolve_date_fields
// does so by its 32-bit check.
Outcome<Date> week_date(std::int64_t week_year, std::int64_t week, std::int64_t day_of_week) {
  if (day_of_week < 1 || day_of_week > 7)
    return fail("dayOfWeek must be between 1 and 7, got " + std::to_string(day_of_week));
  const auto first = expression::monday_of_week_one(week_year);
  const auto next = expression::monday_of_week_one(week_year + 1);
  if (!first || !next) return fail("year " + std::to_string(week_year) + " out of range");
  // The first Mondays of successive week-years lie 52 or 53 whole weeks apart. For 2020 they are
  // 2019-12-30 and 2021-01-04, 371 days, so week 53 is accepted.
  const std::int64_t weeks = (next->days - first->days) / 7;
  if (week < 1 || week > weeks) {
    return fail("week must be between 1 and " + std::to_string(weeks) + " for " + std::to_string(week_year) +
                ", got " + std::to_string(week));
  }
  // The same as (week - 1) * 7 + (day_of_week - 1): week 1 day 1 adds 0 days, week 2 day 3 adds 9.
  const auto date = datatypes::date_add_days(*first, week * 7 + day_of_week - 8);
  if (!date) {
    return fail("week date " + std::to_string(week_year) + "-W" + std::to_string(week) + "-" +
                std::to_string(day_of_week) + " out of range");
  }
  return *date;
}

Outcome<Date> quarter_date(std::int64_t year, std::int64_t quarter, std::int64_t day_of_quarter) {
  if (quarter < 1 || quarter > 4) return fail("quarter must be between 1 and 4, got " + std::to_string(quarter));
  // quarter * 3 - 2 is the quarter's first month: 1, 4, 7 or 10.
  const auto first = fits_i32(year) ? datatypes::date_from_ymd(static_cast<std::int32_t>(year),
                                                               static_cast<std::uint32_t>(quarter * 3 - 2), 1)
                                    : std::nullopt;
  if (!first) return fail("year " + std::to_string(year) + " out of range");
  // The start of the following quarter, needed for the length; quarter 4 rolls over to January of
  // the next year.
  const auto next = quarter == 4 ? (fits_i32(year + 1) ? datatypes::date_from_ymd(static_cast<std::int32_t>(year + 1), 1, 1)
                                                       : std::nullopt)
                                 : datatypes::date_from_ymd(static_cast<std::int32_t>(year),
                                                            static_cast<std::uint32_t>(quarter * 3 + 1), 1);
  // 92 is the length of October to December, the quarter whose successor may lie beyond the last
  // representable year.
  const std::int64_t length = next ? next->days - first->days : 92;
  if (day_of_quarter < 1 || day_of_quarter > length) {
    return fail("dayOfQuarter must be between 1 and " + std::to_string(length) + " for quarter " +
                std::to_string(quarter) + " of " + std::to_string(year) + ", got " + std::to_string(day_of_quarter));
  }
  const auto date = datatypes::date_add_days(*first, day_of_quarter - 1);
  if (!date) return fail("date out of range");
  return *date;
}

Outcome<Date> resolve_date_fields(std::string_view function, const DateFields& f, std::optional<Date> base) {
  const auto missing_year = [&] { return prefixed(function, "missing 'year'"); };
  const auto out_of_range = [&](std::int64_t year) { return prefixed(function, std::to_string(year) + " out of range"); };
  const auto passed_on = [&](Outcome<Date> date) -> Outcome<Date> {
    if (!date) return prefixed(function, date.error());
    return date;
  };
  // A day of the week alone selects the week reading, but not when an ordinal day or a quarter is
  // also given.
  if (f.week || (f.day_of_week && !f.ordinal_day && !f.quarter)) {
    std::int64_t year = 0;
    if (f.year) year = *f.year;
    else if (base) year = iso_week_of(*base).week_year;
    else return missing_year();
    const std::int64_t week = f.week ? *f.week : base ? iso_week_of(*base).week : 1;
    const std::int64_t day_of_week = f.day_of_week ? *f.day_of_week : base ? iso_day_of_week(*base) : 1;
    if (!fits_i32(year)) return out_of_range(year);
    return passed_on(week_date(year, week, day_of_week));
  }
  // Read only where `base` is present.
  const datatypes::YearMonthDay base_ymd = base ? datatypes::date_to_ymd(*base) : datatypes::YearMonthDay{};
  if (f.ordinal_day) {
    if (!f.year && !base) return missing_year();
    const std::int64_t year = f.year ? *f.year : base_ymd.year;
    if (!fits_i32(year)) return out_of_range(year);
    const auto january_1 = datatypes::date_from_ymd(static_cast<std::int32_t>(year), 1, 1);
    // The bound of 366 fits leap years; the year comparison below catches day 366 of a common
    // year, which lands on January 1 of the next.
    const auto date = january_1 && *f.ordinal_day >= 1 && *f.ordinal_day <= 366
                          ? datatypes::date_add_days(*january_1, *f.ordinal_day - 1)
                          : std::nullopt;
    if (!date || datatypes::date_to_ymd(*date).year != year) {
      return prefixed(function, "ordinalDay " + std::to_string(*f.ordinal_day) + " is not a day of " +
                                    std::to_string(year));
    }
    return *date;
  }
  if (f.quarter || f.day_of_quarter) {
    if (!f.year && !base) return missing_year();
    const std::int64_t year = f.year ? *f.year : base_ymd.year;
    const std::int64_t quarter = f.quarter ? *f.quarter : base ? expression::quarter_of(*base) : 1;
    // The base's 1-based position in its own quarter is carried over: 2024-05-15 is day 45, so
    // quarter 1 alone gives 2024-02-14. A position past the end of a shorter quarter is refused,
    // not clamped.
    const std::int64_t day_of_quarter = f.day_of_quarter ? *f.day_of_quarter
                                        : base ? base->days - expression::first_day_of_quarter(*base).days + 1
                                               : 1;
    if (!fits_i32(year)) return out_of_range(year);
    return passed_on(quarter_date(year, quarter, day_of_quarter));
  }
  // Month and day from the base are kept as they are: 2024-01-31 with month 2 asks for 2024-02-31
  // and fails.
  if (f.year || base) {
    const std::int64_t year = f.year ? *f.year : base_ymd.year;
    const std::int64_t month = f.month ? *f.month : base ? base_ymd.month : 1;
    const std::int64_t day = f.day ? *f.day : base ? base_ymd.day : 1;
    // Checked before the unsigned casts, since 4294967297 would otherwise wrap to 1 and pass as a
    // real month or day.
    const auto u32 = [](std::int64_t v) { return v >= 0 && v <= std::numeric_limits<std::uint32_t>::max(); };
    std::optional<Date> date;
    if (fits_i32(year) && u32(month) && u32(day)) {
      date = datatypes::date_from_ymd(static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month),
                                      static_cast<std::uint32_t>(day));
    }
    if (!date) return fail(invalid_calendar_date_error(function, year, month, day));
    return *date;
  }
  // Reached with neither a year nor a base, for example when only a month is given.
  return missing_year();
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
