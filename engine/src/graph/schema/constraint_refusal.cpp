/*
 * Renders a refusal as text or as an engine error, trying the violation record first; when there
 * is none, the variant's other alternative, the collision, supplies the result.
 */
#include "graph/schema/constraint_refusal.hpp"

namespace tessel::graph::schema {

std::string ConstraintRefusal::message() const {
  if (const auto* record = violation()) return constraint_error_message(*record);
  return std::get<error::InternerCollision>(reason).message();
}

error::EngineError ConstraintRefusal::into_engine_error() && {
  if (auto* record = std::get_if<ConstraintViolationRecord>(&reason)) return std::move(*record).into_engine_error();
  return error::variant::InternerCollision{std::move(std::get<error::InternerCollision>(reason))};
}

}  // namespace tessel::graph::schema
