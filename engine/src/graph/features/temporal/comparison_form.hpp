#pragma once

#include "datatypes/value.hpp"

namespace tessel::graph::features::temporal {

// The form in which valid-time code compares two property values, so that spellings of one value meet:
// UniqueId, Int64 and a Float64 without a fractional part inside the Int64 range become the same Int64;
// a text that looks like a date or date-time (at least 8 characters beginning with a digit with '-' or '/'
// among the next four, or exactly 8 digits) becomes the Timestamp it parses to ("%Y-%m-%dT%H:%M:%S", else a
// date at midnight). Any other value, and a text that does not parse, is returned unchanged.
datatypes::Value normalise_value_for_comparison(const datatypes::Value& value);

// The form in which a batch load stores a row value: the comparison form above, except that an instant at
// exactly midnight is a date and any other one a local date-time; a local date-time at midnight becomes a
// date; a zoned date-time becomes its UTC wall time by the same midnight rule; lists and maps take the form
// element by element. Any other value is returned unchanged.
datatypes::Value normalise_write_value(const datatypes::Value& value);

}  // namespace tessel::graph::features::temporal
