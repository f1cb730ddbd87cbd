/*
 * Renders a collision as text: the message names the refused name first, while the debug record
 * lists the existing one first, in field order.
 */
#include "error/interner_collision.hpp"

#include "error/debug_record.hpp"

namespace tessel::error {

std::string InternerCollision::message() const {
  return "InternedKey hash collision at " + std::to_string(key) + ": '" + conflicting + "' conflicts with '" +
         existing + "'";
}

std::string InternerCollision::debug() const {
  return DebugRecord("InternerCollision")
      .number("key", key)
      .text("existing", existing)
      .text("conflicting", conflicting)
      .str();
}

}  // namespace tessel::error
