#pragma once

#include <string>
#include <variant>

#include "error/engine_error.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "error/interner_collision.hpp"

namespace tessel::graph::schema {

// Why a declaration or a write was refused: a broken constraint, or a property name whose interned key
// another name of the graph already holds (reading or writing under that key would touch the other
// property, so nothing is read or written).
struct ConstraintRefusal {
  std::variant<ConstraintViolationRecord, error::InternerCollision> reason;

  const ConstraintViolationRecord* violation() const noexcept { return std::get_if<ConstraintViolationRecord>(&reason); }
  std::string message() const;
  error::EngineError into_engine_error() &&;
};

}  // namespace tessel::graph::schema
