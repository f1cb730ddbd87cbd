#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "datatypes/temporal.hpp"
#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"

// The date and date-time texts the temporal constructors read, and the date or time of day a value of any
// temporal kind stands for when it is used as the source of another.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

// The strict ISO forms: YYYY, YYYY-MM, YYYYMM, YYYY-MM-DD, YYYYMMDD, ordinal YYYY-DDD / YYYYDDD and week
// dates YYYY-Www[-D] / YYYYWww[D], four-digit years only.
std::optional<datatypes::Date> parse_iso_date_form(std::string_view text);

enum class DatePrecision { year, month, day };
struct DateReading {
  datatypes::Date date;
  DatePrecision precision = DatePrecision::day;
};
// The lenient reader: YYYYMMDD, or 'Y', 'Y-M' or 'Y-M-D' with fields of any width; errors quote the text.
Outcome<DateReading> parse_lenient_date_text(std::string_view text);

// A date-time text with or without a UTC offset (any magnitude; the caller enforces the ±18:00 bound).
struct DateTimeText {
  datatypes::LocalDateTime local;
  std::optional<std::int32_t> offset_secs;
};
std::optional<DateTimeText> parse_datetime_with_offset(std::string_view text);

// What a value stands for when it is used as a date or a time of day (Strings read as text).
std::optional<datatypes::LocalDateTime> date_time_of_value(const Value& value);
std::optional<datatypes::Date> date_of_value(const Value& value);
std::optional<std::uint64_t> time_of_value(const Value& value);

// The wall-clock reading of an instant at its offset (the UTC reading where that leaves the calendar).
datatypes::LocalDateTime wall_clock_of(const datatypes::ZonedDateTime& z);

// min(second, 86,399) seconds plus min(fraction, 999,999,999): a leap second is clamped, never carried.
std::uint64_t clamped_time_of_day(std::uint32_t seconds, std::uint32_t fraction);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
