#pragma once

#include <string>

namespace tessel::text {

// The fewest decimal digits that read back as the same double, never in exponent notation, without a
// fraction part when integral ("1", "0.1", "-0", a 1 and twenty zeros for 1e20); "NaN", "inf", "-inf".
void append_shortest_float(std::string& out, double value);
std::string shortest_float(double value);

// Fixed-point with exactly two correctly rounded digits after the point ("3.14", "1.00"); "NaN", "inf",
// "-inf" for the special values.
void append_two_decimal_float(std::string& out, double value);

}  // namespace tessel::text
