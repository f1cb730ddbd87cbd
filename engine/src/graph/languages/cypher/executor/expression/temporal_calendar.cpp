#include "graph/languages/cypher/executor/expression/temporal_calendar.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

using datatypes::Date;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::uint32_t iso_day_of_week(Date date) {
  // 1970-01-01 was a Thursday (ISO day 4).
  const std::int64_t monday_based = (static_cast<std::int64_t>(date.days) + 3) % 7;
  return static_cast<std::uint32_t>((monday_based + 7) % 7 + 1);
}

std::uint32_t day_of_year(Date date) {
  const datatypes::YearMonthDay ymd = datatypes::date_to_ymd(date);
  // January 1 of a year inside the range always exists.
  const Date first = *datatypes::date_from_ymd(ymd.year, 1, 1);
  return static_cast<std::uint32_t>(date.days - first.days + 1);
}

std::uint32_t quarter_of(Date date) { return (datatypes::date_to_ymd(date).month - 1) / 3 + 1; }

Date first_day_of_quarter(Date date) {
  const datatypes::YearMonthDay ymd = datatypes::date_to_ymd(date);
  return *datatypes::date_from_ymd(ymd.year, (ymd.month - 1) / 3 * 3 + 1, 1);
}

std::optional<Date> monday_of_week_one(std::int64_t week_year) {
  if (week_year < datatypes::kMinYear || week_year > datatypes::kMaxYear) return std::nullopt;
  const auto january_4 = datatypes::date_from_ymd(static_cast<std::int32_t>(week_year), 1, 4);
  if (!january_4) return std::nullopt;
  return datatypes::date_add_days(*january_4, -static_cast<std::int64_t>(iso_day_of_week(*january_4) - 1));
}

IsoWeek iso_week_of(Date date) {
  // The week-year is the calendar year of the week's Thursday.
  const std::int64_t thursday_days = static_cast<std::int64_t>(date.days) + 4 - iso_day_of_week(date);
  IsoWeek out;
  const auto thursday = datatypes::date_from_days(thursday_days);
  // Near the ends of the range the Thursday may fall outside it; the date's own year stands in there.
  const Date anchor = thursday ? *thursday : date;
  out.week_year = datatypes::date_to_ymd(anchor).year;
  out.week = (day_of_year(anchor) - 1) / 7 + 1;
  return out;
}

}  // namespace tessel::graph::languages::cypher::executor::expression
