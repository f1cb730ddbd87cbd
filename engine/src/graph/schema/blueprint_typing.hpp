#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "datatypes/civil_date.hpp"

// Reading the text values of a note's front matter as the type its blueprint declares for the field. None of
// these fails: a text that is not of the type gives none, and the build keeps it as written and reports it.
// Every text is trimmed of Unicode white space first.
namespace tessel::graph::schema {

// A whole number, also in scientific or decimal form when the value is whole ("1.5e3", "2.50e2", "7.") and
// within the signed 64-bit range.
std::optional<std::int64_t> parse_blueprint_integer(std::string_view text);

// true / yes / t / y / 1 and false / no / f / n / 0, in any ASCII case.
std::optional<bool> parse_blueprint_bool(std::string_view text);

// A calendar date of the years 1 to 9999: "%Y-%m-%d", that followed by a time of day after a blank or a 'T'
// (the time is dropped), eight digits YYYYMMDD, or a millisecond count since 1970.
std::optional<datatypes::Date> parse_blueprint_datetime(std::string_view text);

// Exactly eight ASCII digits read as YYYYMMDD (year 0 included) naming a day that exists.
std::optional<datatypes::Date> parse_compact_date(std::string_view text);

// Eight-digit values (10000000 to 99999999) as YYYYMMDD, every other value as a millisecond count.
std::optional<datatypes::Date> compact_or_epoch_date(std::int64_t value);

// Milliseconds since 1970-01-01 (rounded down to the day); a value of at most eight digits is no timestamp.
std::optional<datatypes::Date> epoch_millis_date(std::int64_t millis);

}  // namespace tessel::graph::schema
