#pragma once

#include <string>

#include "datatypes/value.hpp"

namespace tessel::graph::languages::cypher {

// The plain text of a value used as a string: by concatenation, in expression text and in messages that
// show a value. Integral floats keep one decimal (3.0), Null reads "null", composites use their
// representation form. Never fails.
std::string value_to_string(const datatypes::Value& value);

}  // namespace tessel::graph::languages::cypher
