/*
 * Checks that two-decimal output rounds the exact binary value and that shortest output spells
 * infinity as "-inf" and writes 1e21 without an exponent.
 */
#include "text/float_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tessel::text {
namespace {

TEST(FloatText, ShortestAndTwoDecimals) {
  std::string out;
  append_two_decimal_float(out, 2.675);  // 2.67499999... in binary: correctly rounded down
  EXPECT_EQ(out, "2.67");
  EXPECT_EQ(shortest_float(0.1), "0.1");
  EXPECT_EQ(shortest_float(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(shortest_float(1e21), "1000000000000000000000");
}

}  // namespace
}  // namespace tessel::text
