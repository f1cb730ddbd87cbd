#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "datatypes/value.hpp"

namespace tessel::datatypes {

// What a value says as plain text: strings unquoted, Null as empty text, composites as representations.
std::string value_to_text(const Value& value);

// How a value is written inside a composite or a one-line result: strings and temporal values quoted,
// Null as NULL, floats with two decimals, local date-times through `pattern`.
std::string value_write_repr(const Value& value, std::string_view pattern);
void append_value_repr(std::string& out, const Value& value, std::string_view pattern);

// The representation with the pattern "%Y-%m-%dT%H:%M:%S".
std::string value_display(const Value& value);

// The diagnostic form: the kind name and the payload ("Int64(5)", "String(\"a\")", "Null",
// "Point { lat: 1.0, lon: 2.0 }").
std::string value_debug(const Value& value);
std::string prop_map_debug(const PropMap& map);

// "Some(RelationshipIncarnation { statement_nonce: 9, generation: 2 })", or "None".
std::string rel_incarnation_text(const std::optional<RelIncarnation>& incarnation);

struct ClockTime {
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
  std::uint32_t nanosecond = 0;
};

// "{name}(): {date} {time} is not a valid {name}" for a date and time that do not form a value.
std::string format_date_and_time(std::string_view type_name, std::optional<Date> date, std::optional<ClockTime> time);

}  // namespace tessel::datatypes
