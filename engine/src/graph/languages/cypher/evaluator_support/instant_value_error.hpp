#pragma once

#include <optional>
#include <string>

// The error of a value that cannot serve as an instant, for example as a bound of a validity interval. The
// conversion of values to instants raises it; the validity functions and interval checks show its text.
namespace tessel::graph::languages::cypher {

enum class IntervalBound : unsigned char { From, To };

struct InstantValueError {
  std::string value;      // the value's text
  std::string type_name;  // the value's type name, e.g. INTEGER
  std::optional<IntervalBound> bound;

  // "the from bound 5 (INTEGER) is not ... (NULL leaves it open)" with a bound, "5 (INTEGER) is not ..." without.
  std::string message() const;
};

}  // namespace tessel::graph::languages::cypher
