#include "graph/languages/cypher/value_to_string.hpp"

#include <cmath>

#include "datatypes/local_datetime.hpp"
#include "datatypes/value_text.hpp"
#include "text/float_text.hpp"

namespace tessel::graph::languages::cypher {

using datatypes::ValueKind;

std::string value_to_string(const datatypes::Value& value) {
  switch (value.kind()) {
    case ValueKind::Float64: {
      const double d = value.as_float64();
      std::string out = text::shortest_float(d);
      // Integral finite floats say so with one decimal, so 3.0 never reads back as the integer 3.
      if (std::isfinite(d) && d - std::trunc(d) == 0.0) out += ".0";
      return out;
    }
    case ValueKind::Null: return "null";
    case ValueKind::Timestamp: return datatypes::format_local_datetime(value.as_timestamp(), 'T');
    default: return datatypes::value_to_text(value);
  }
}

}  // namespace tessel::graph::languages::cypher
