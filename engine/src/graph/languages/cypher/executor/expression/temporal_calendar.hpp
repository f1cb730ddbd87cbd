#pragma once

#include <cstdint>
#include <optional>

#include "datatypes/civil_date.hpp"

// ISO-8601 calendar facts of a date: weeks start on Monday and week 1 of a week-year is the week holding
// January 4. Shared by component access, the calendar-field constructors and truncation, so that all of them
// agree on which week-year a date belongs to.
namespace tessel::graph::languages::cypher::executor::expression {

// 1 (Monday) to 7 (Sunday).
std::uint32_t iso_day_of_week(datatypes::Date date);

// 1 to 366.
std::uint32_t day_of_year(datatypes::Date date);

// 1 to 4, and the first day of that quarter.
std::uint32_t quarter_of(datatypes::Date date);
datatypes::Date first_day_of_quarter(datatypes::Date date);

// The Monday of week 1 of a week-year; none where the calendar range ends.
std::optional<datatypes::Date> monday_of_week_one(std::int64_t week_year);

struct IsoWeek {
  std::int32_t week_year = 0;
  std::uint32_t week = 1;  // 1 to 53
};
IsoWeek iso_week_of(datatypes::Date date);

std::int64_t floor_div(std::int64_t a, std::int64_t b);

}  // namespace tessel::graph::languages::cypher::executor::expression
