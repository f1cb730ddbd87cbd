#pragma once

#include <string>

#include "datatypes/temporal.hpp"
#include "datatypes/value.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

// toString(): Null stays Null; a Duration becomes its ISO-8601 text; any other value its display text.
datatypes::Value to_string_text(const datatypes::Value& value);

// ISO-8601 text of a duration: P1Y2M3DT4H5M6.5S; every time component carries the sign of the whole time
// part; a zero duration is PT0S.
std::string duration_iso_text(const datatypes::Duration& duration);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
