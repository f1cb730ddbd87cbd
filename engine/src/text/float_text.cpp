#include "text/float_text.hpp"

#include <charconv>
#include <cmath>

namespace tessel::text {
namespace {

bool append_special(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

}  // namespace

void append_shortest_float(std::string& out, double value) {
  if (append_special(out, value)) return;
  // Fixed notation without a precision gives the shortest digits that round-trip; the largest double
  // needs 309 digits before the point.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  (void)ec;
  out.append(buf, end);
}

std::string shortest_float(double value) {
  std::string out;
  append_shortest_float(out, value);
  return out;
}

void append_two_decimal_float(std::string& out, double value) {
  if (append_special(out, value)) return;
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  (void)ec;
  out.append(buf, end);
}

}  // namespace tessel::text
