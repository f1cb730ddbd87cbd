#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "datatypes/temporal.hpp"
#include "datatypes/value.hpp"
#include "graph/features/temporal/valid_time_records.hpp"

// Whether a stored validity interval holds an instant. Bounds are dates, date-times (taken as UTC), zoned
// date-times (their UTC instant) or ISO date and date-time texts; a null bound is open on its side. A date
// bound covers its whole day where a day's resolution decides (a closed end, a start) and stands for the
// midnight that begins it where an instant does (a half-open end), so "to 2024-12-31" closed admits
// 2024-12-31T23:00 and half-open does not.
namespace tessel::graph::features::temporal {

// An instant on the valid-time line: a calendar date, or a UTC date-time.
struct ValidInstant {
  datatypes::LocalDateTime at;
  bool is_date = false;

  static ValidInstant date(datatypes::Date day) {
    ValidInstant out;
    out.at.date = day;
    out.is_date = true;
    return out;
  }
};

enum class BoundEnd : std::uint8_t { From, To };

// A bound that is no instant: the value's text (a string in single quotes) and its type name ("STRING",
// "INTEGER", ...), and the end of the interval it was read for.
struct BoundConversionError {
  std::string text;
  std::string type_name;
  BoundEnd end = BoundEnd::From;
};

// A date text gives a date; a date-time text a UTC date-time (one with an offset moved to UTC). None for any
// other text, and for a date-time whose move to UTC would leave the representable dates.
std::optional<ValidInstant> parse_valid_time_text(std::string_view text);

// The instant a value names; Null is an error here ("null", "NULL").
std::expected<ValidInstant, BoundConversionError> value_to_instant(const datatypes::Value& value);

// The instant a bound names; none for Null (an open end).
std::expected<std::optional<ValidInstant>, BoundConversionError> value_to_instant_bound(
    const datatypes::Value& value, BoundEnd end = BoundEnd::From);

// Whether the interval [from, to] under the convention holds t. An interval whose from lies after its to
// (or, half-open, not before it) holds nothing. The first bound that is no instant, from first, is the error.
std::expected<bool, BoundConversionError> valid_at_bounds(const datatypes::Value& from, const datatypes::Value& to,
                                                          const ValidInstant& t, ValidityConvention convention);

// Whether the interval [from, to] under the convention overlaps the range [start, end]: the interval must be
// non-empty, begin no later than the range ends (inclusive in both conventions) and, on its end side, hold the
// range's start.
std::expected<bool, BoundConversionError> valid_during_bounds(const datatypes::Value& from,
                                                              const datatypes::Value& to, const ValidInstant& start,
                                                              const ValidInstant& end, ValidityConvention convention);

// A date-time text as a value: without an offset a Timestamp; with one of at most 18 hours a fixed-offset
// ZonedDateTime holding its UTC instant. None for any other text.
std::optional<datatypes::Value> datetime_value_from_text(std::string_view text);

// The message of a bound that is no instant: "<text> (<TYPE>) is not a date, a local datetime, a zoned
// datetime or an ISO date/datetime string".
std::string property_value_kind_error(const BoundConversionError& error);

}  // namespace tessel::graph::features::temporal
