#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "datatypes/civil_date.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"

// A date named by calendar fields of a temporal map ({year, week, dayOfWeek}, {year, quarter, dayOfQuarter},
// {year, ordinalDay} or {year, month, day}), possibly on top of a base date that fills the fields not given.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

struct DateFields {
  std::optional<std::int64_t> year, month, day, week, day_of_week, ordinal_day, quarter, day_of_quarter;
};

// The date the fields name; errors quote the constructor's name ("date(): missing 'year'").
Outcome<datatypes::Date> resolve_date_fields(std::string_view function, const DateFields& fields,
                                             std::optional<datatypes::Date> base);

// ISO week date and quarter date; the error texts carry no function prefix.
Outcome<datatypes::Date> week_date(std::int64_t week_year, std::int64_t week, std::int64_t day_of_week);
Outcome<datatypes::Date> quarter_date(std::int64_t year, std::int64_t quarter, std::int64_t day_of_quarter);

// "{name}(): {year}-{month:02}-{day:02} is not a valid {name}".
std::string invalid_calendar_date_error(std::string_view function, std::int64_t year, std::int64_t month,
                                        std::int64_t day);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
