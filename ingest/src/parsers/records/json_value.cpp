/*
 * Tests a `JsonValue` for an integer above zero; a double such as 3.0 sits in neither integer
 * alternative and gives false.
 */
#include "parsers/records/json_value.hpp"

namespace vantrel::ingest {

bool JsonValue::is_positive_integer() const {
  if (const std::int64_t* value = as_int()) return *value > 0;
  if (const std::uint64_t* value = as_uint()) return *value > 0;
  return false;
}

}  // namespace vantrel::ingest
