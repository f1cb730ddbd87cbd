/*
 * Adds days, months or years to a date and truncates a date to the start of a unit. The three add
 * functions share date_and_integer, which checks and unwraps the arguments, and years are turned
 * into months so that both use date_plus_months. Results pass through date_or_null, which turns a
 * missing date into Null, while a wrong argument count, kind or unit name is an error.
 */
#include <string>

#include "graph/languages/cypher/executor/expression/temporal_arithmetic.hpp"
#include "graph/languages/cypher/executor/expression/temporal_calendar.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_bodies.hpp"

// Calendar arithmetic on dates. A result outside the calendar is Null rather than an error, so that a column
// of dates near the ends of the range filters instead of ending the statement.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using datatypes::Date;

struct DateAndCount {
  Date date;
  std::int64_t count = 0;
};

// Both arguments; none (with `out` set to Null) when either is Null; the kind error otherwise.
Outcome<std::optional<DateAndCount>> date_and_integer(const ScalarCall& call, std::string_view usage) {
  const std::string name(call.name);
  if (call.args.size() != 2) return fail(name + "() requires 2 args: " + std::string(usage));
  auto date = argument(call, 0);
  if (!date) return std::unexpected(date.error());
  auto count = argument(call, 1);
  if (!count) return std::unexpected(count.error());
  // Null is tested before the kinds, so a Null beside an argument of the wrong kind gives Null,
  // not an error.
  if (date->is_null() || count->is_null()) return std::optional<DateAndCount>();
  if (!date->is(ValueKind::DateTime) || !count->is(ValueKind::Int64)) return fail(name + "() expects (date, integer)");
  return std::optional(DateAndCount{date->as_date(), count->as_int64()});
}

Value date_or_null(std::optional<Date> date) { return date ? Value::date(*date) : Value::null(); }

}  // namespace

EvalResult add_days_body(const ScalarCall& call) {
  auto args = date_and_integer(call, "add_days(date, n_days)");
  if (!args) return std::unexpected(args.error());
  if (!*args) return Value::null();
  std::int64_t seconds = 0;
  // A day count whose seconds do not fit in 64 bits, beyond about 1.07e14 days, gives Null before
  // date_add_days is called.
  if (__builtin_mul_overflow((*args)->count, std::int64_t{86'400}, &seconds)) return Value::null();
  return date_or_null(datatypes::date_add_days((*args)->date, (*args)->count));
}

EvalResult add_months_body(const ScalarCall& call) {
  auto args = date_and_integer(call, "add_months(date, n_months)");
  if (!args) return std::unexpected(args.error());
  if (!*args) return Value::null();
  return date_or_null(expression::date_plus_months((*args)->date, (*args)->count));
}

EvalResult add_years_body(const ScalarCall& call) {
  auto args = date_and_integer(call, "add_years(date, n_years)");
  if (!args) return std::unexpected(args.error());
  if (!*args) return Value::null();
  std::int64_t months = 0;
  // Twelve months per year: 2 years become 24 months. A product that overflows is far outside the
  // calendar, so it gives Null like other such dates.
  if (__builtin_mul_overflow((*args)->count, std::int64_t{12}, &months)) return Value::null();
  return date_or_null(expression::date_plus_months((*args)->date, months));
}

EvalResult date_truncate_body(const ScalarCall& call) {
  if (call.args.size() != 2)
    return fail("date_truncate() requires 2 args: date_truncate(date, 'year'|'month'|'week'|'day')");
  auto date = argument(call, 0);
  if (!date) return date;
  auto unit = argument(call, 1);
  if (!unit) return unit;
  if (date->is_null() || unit->is_null()) return Value::null();
  if (!date->is(ValueKind::DateTime) || !unit->is(ValueKind::String)) return fail("date_truncate() expects (date, string)");
  const Date d = date->as_date();
  const std::string& u = unit->as_string();
  const datatypes::YearMonthDay ymd = datatypes::date_to_ymd(d);
  // For 2024-03-15, 'year' gives 2024-01-01 and 'month' gives 2024-03-01.
  if (u == "year" || u == "years") return date_or_null(datatypes::date_from_ymd(ymd.year, 1, 1));
  if (u == "month" || u == "months") return date_or_null(datatypes::date_from_ymd(ymd.year, ymd.month, 1));
  // ISO weekdays run from Monday 1 to Sunday 7, so stepping back by weekday - 1 lands on Monday:
  // Friday 2024-03-15 is day 5 and goes back 4 days to 2024-03-11.
  if (u == "week" || u == "weeks")
    return date_or_null(datatypes::date_add_days(d, -static_cast<std::int64_t>(expression::iso_day_of_week(d) - 1)));
  if (u == "day" || u == "days") return Value::date(d);
  // Unit names match exactly, in lower case, singular or plural; 'Year' ends here.
  return fail("date_truncate() unit must be year/month/week/day, got '" + u + "'");
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
