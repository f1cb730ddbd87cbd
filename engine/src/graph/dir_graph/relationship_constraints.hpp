#pragma once

#include <optional>
#include <string_view>

#include "graph/schema/constraint_violation.hpp"
#include "graph/schema/property_type.hpp"

namespace tessel::graph::dir_graph {

// None when a value of that kind conforms to the declared type (Null always does), else the PROPERTY TYPE
// violation of a relationship.
std::optional<schema::ConstraintViolationRecord> property_type_violation(schema::PropertyType type,
                                                                         std::string_view connection_type,
                                                                         std::string_view property,
                                                                         datatypes::ValueKind kind);

// The NOT NULL violation of a relationship property.
schema::ConstraintViolationRecord rel_not_null_violation(std::string_view connection_type, std::string_view property);

}  // namespace tessel::graph::dir_graph
