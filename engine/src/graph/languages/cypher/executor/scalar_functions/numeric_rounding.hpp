#pragma once

#include <cstdint>

namespace tessel::graph::languages::cypher::executor::scalar_functions {

// `x` rounded half away from zero to `precision` decimal places (negative: to tens, hundreds, ...). A non-finite
// x, or a precision above 323, leaves x as it is; below -308 every finite x rounds to a zero of its sign. The
// rounding follows the float product x * 10^p, so round(1.005, 2) is 1.0 (1.005 * 100 is 100.49999...).
double round_to_precision(std::int64_t precision, double x) noexcept;

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
