/*
 * Renders the error as one sentence: a set bound adds both the prefix that names it and the
 * closing NULL hint, while a value without a bound gets neither.
 */
#include "graph/languages/cypher/evaluator_support/instant_value_error.hpp"

namespace tessel::graph::languages::cypher {

std::string InstantValueError::message() const {
  constexpr std::string_view kExpected = "a date, a local datetime, a zoned datetime or an ISO date/datetime string";
  std::string out;
  if (bound) {
    out += "the ";
    out += *bound == IntervalBound::From ? "from" : "to";
    out += " bound ";
  }
  out += value + " (" + type_name + ") is not ";
  out += kExpected;
  if (bound) out += " (NULL leaves it open)";
  return out;
}

}  // namespace tessel::graph::languages::cypher
