#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "datatypes/civil_date.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_text.hpp"

// The periods that time-series date keys ('2020', '2020-2', '2020-2-15') name, and the search of a key in a
// channel's sorted dates.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

// Day 1 of the month for "month", January 1 for "year"; the date itself for any other unit.
datatypes::Date period_start_date(datatypes::Date date, std::string_view unit);
// The last day of the year or month a key of that precision names; the date itself for a day key.
datatypes::Date period_end_date(datatypes::Date date, DatePrecision precision);

struct DateSearch {
  bool found = false;
  std::size_t index = 0;  // the last equal date, or where the date would be inserted
};
DateSearch sorted_dates_search(std::span<const datatypes::Date> dates, datatypes::Date date);

// Refuses a key coarser than a "day" or "month" series resolution.
Status ts_key_precision_check(DatePrecision key, std::string_view resolution);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
