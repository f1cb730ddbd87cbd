/*
 * Finds the first and last day of the period around a date, looks a date up in a sorted list, and
 * checks a key's precision against a series resolution.
 */
#include "graph/languages/cypher/executor/scalar_functions/temporal_periods.hpp"

#include <algorithm>
#include <string>

namespace tessel::graph::languages::cypher::executor::scalar_functions {

using datatypes::Date;

Date period_start_date(Date date, std::string_view unit) {
  const datatypes::YearMonthDay ymd = datatypes::date_to_ymd(date);
  if (unit == "month") return datatypes::date_from_ymd(ymd.year, ymd.month, 1).value_or(date);
  if (unit == "year") return datatypes::date_from_ymd(ymd.year, 1, 1).value_or(date);
  return date;
}

Date period_end_date(Date date, DatePrecision precision) {
  const datatypes::YearMonthDay ymd = datatypes::date_to_ymd(date);
  switch (precision) {
    case DatePrecision::year: return datatypes::date_from_ymd(ymd.year, 12, 31).value_or(date);
    case DatePrecision::month: {
      if (ymd.month == 12) return datatypes::date_from_ymd(ymd.year, 12, 31).value_or(date);
      // December is handled above because there is no month 13. A date in February 2020 gives
      // 2020-03-01 here, and one day less is 2020-02-29, so leap years need no rule of their own.
      const auto next = datatypes::date_from_ymd(ymd.year, ymd.month + 1, 1);
      if (!next) return date;
      return datatypes::date_add_days(*next, -1).value_or(date);
    }
    case DatePrecision::day: return date;
  }
  return date;
}

DateSearch sorted_dates_search(std::span<const Date> dates, Date date) {
  // The dates must be in ascending order. With days 1, 3, 3 a search for 3 gets position 3 and
  // returns index 2, the last duplicate; a search for 2 returns not found with index 1.
  const auto after = std::upper_bound(dates.begin(), dates.end(), date);
  const auto position = static_cast<std::size_t>(after - dates.begin());
  if (position > 0 && dates[position - 1] == date) return DateSearch{true, position - 1};
  return DateSearch{false, position};
}

Status ts_key_precision_check(DatePrecision key, std::string_view resolution) {
  // Finer keys pass, so a month series takes a day key; a resolution other than these two refuses
  // nothing.
  const bool refused = (resolution == "day" && key != DatePrecision::day) ||
                       (resolution == "month" && key == DatePrecision::year);
  if (!refused) return {};
  const std::string precision = key == DatePrecision::year ? "year" : "month";
  const std::string example = resolution == "day" ? "'YYYY-M-D'" : "'YYYY-M'";
  return fail("ts_at() key precision '" + precision + "' is coarser than the series resolution '" +
              std::string(resolution) + "'; give a " + std::string(resolution) + "-level key such as " + example +
              ", or use ts_sum/ts_avg/ts_series for a range");
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
