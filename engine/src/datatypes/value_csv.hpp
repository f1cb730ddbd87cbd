#pragma once

#include <string>

#include "datatypes/value.hpp"

namespace tessel::datatypes {

// The text of a value as one CSV cell (the CSV writer quotes it as needed): strings unquoted, Null empty,
// floats in plain decimal, points as "POINT(lon lat)", composites with element texts inside.
std::string value_to_csv_field(const Value& value);
void append_csv_field(std::string& out, const Value& value);

// The text of a value inside a list or map cell: strings and temporal values in double quotes, Null as
// NULL, node references as node#n, everything else as its cell text.
void append_csv_element(std::string& out, const Value& value);

}  // namespace tessel::datatypes
