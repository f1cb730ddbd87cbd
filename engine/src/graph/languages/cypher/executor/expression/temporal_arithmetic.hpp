#pragma once

#include <cstdint>
#include <optional>

#include "datatypes/temporal.hpp"
#include "datatypes/value.hpp"

// Calendar and elapsed-time steps shared by the value operators and the temporal functions. Months and days
// follow the calendar (and, for zoned values, the wall clock); seconds and nanoseconds are exact elapsed time.
// Every step that would leave the date range gives nothing.
namespace tessel::graph::languages::cypher::executor::expression {

// Calendar months added, the day of month clamped to the last day of the resulting month.
std::optional<datatypes::Date> date_plus_months(datatypes::Date date, std::int64_t months);

// An elapsed amount is valid within plus or minus (2^63 - 1) milliseconds, nanos in 0..999,999,999.
bool elapsed_in_bounds(std::int64_t seconds, std::int32_t nanos);

// The date-time moved by exact elapsed seconds and nanos (checked by `elapsed_in_bounds`).
std::optional<datatypes::LocalDateTime> add_elapsed(const datatypes::LocalDateTime& t, std::int64_t seconds,
                                                    std::int32_t nanos);

std::optional<datatypes::LocalDateTime> timestamp_plus_duration(const datatypes::LocalDateTime& t, std::int64_t months,
                                                                std::int64_t days, std::int64_t seconds,
                                                                std::int32_t nanos);

// A ZonedDateTime value, or Null when the result leaves the range.
datatypes::Value zoned_plus_duration(const datatypes::LocalDateTime& utc, std::int32_t offset, datatypes::ZoneId zone,
                                     std::int64_t months, std::int64_t days, std::int64_t seconds,
                                     std::int32_t nanos);

// Seconds and nanos of an exact nanosecond total, split by floor division; none when the seconds leave 64 bits.
struct SplitNanos {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;
};
std::optional<SplitNanos> split_total_nanos(__int128 total);

}  // namespace tessel::graph::languages::cypher::executor::expression
