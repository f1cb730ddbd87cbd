/*
 * Turns calendar fields into the value types the valid-time tests pass in, with day as the base
 * that date and at build on.
 */
#pragma once

#include <cstdint>

#include "datatypes/civil_date.hpp"
#include "datatypes/value.hpp"
#include "graph/features/temporal/valid_interval.hpp"

// Dates, date-times and instants written as calendar fields, for the valid-time tests.
namespace tessel::graph::features::temporal::testing {

// The result is read without a check, so the fields must name a day that exists.
inline datatypes::Date day(std::int32_t y, std::uint32_t m, std::uint32_t d) { return *datatypes::date_from_ymd(y, m, d); }
inline datatypes::Value date(std::int32_t y, std::uint32_t m, std::uint32_t d) { return datatypes::Value::date(day(y, m, d)); }
inline datatypes::LocalDateTime at(std::int32_t y, std::uint32_t m, std::uint32_t d, std::uint32_t hour,
                                   std::uint32_t minute) {
  datatypes::LocalDateTime out;
  out.date = day(y, m, d);
  out.secs = hour * 3600 + minute * 60;
  return out;
}
// The false marks a date-time, so midnight given here stays apart from the plain date.
inline ValidInstant instant_at(const datatypes::LocalDateTime& t) { return ValidInstant{t, false}; }

}  // namespace tessel::graph::features::temporal::testing
