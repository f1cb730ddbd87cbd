#include "graph/languages/cypher/executor/scalar_functions/numeric_rounding.hpp"

#include <algorithm>
#include <cmath>

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// 10^exponent by repeated squaring, so that every caller forms a power the same way (std::pow may differ in its
// last bit between libraries, and rounding at a half depends on that bit).
double power_of_ten(std::int64_t exponent) noexcept {
  double result = 1.0;
  double base = 10.0;
  for (std::int64_t e = exponent; e > 0; e >>= 1) {
    if ((e & 1) != 0) result *= base;
    base *= base;
  }
  return result;
}

}  // namespace

double round_to_precision(std::int64_t precision, double x) noexcept {
  if (!std::isfinite(x) || precision > 323) return x;
  if (precision < -308) return std::copysign(0.0, x);
  if (precision < 0) {
    const double factor = power_of_ten(-precision);
    return std::round(x / factor) * factor;
  }
  // 10^p overflows a double past 10^308: the factor is applied in two steps, and a product that still leaves the
  // finite range has no digits at that precision to round.
  const double first = power_of_ten(std::min<std::int64_t>(precision, 308));
  const double second = precision > 308 ? power_of_ten(precision - 308) : 1.0;
  const double scaled = x * first * second;
  if (!std::isfinite(scaled)) return x;
  return std::round(scaled) / second / first;
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
