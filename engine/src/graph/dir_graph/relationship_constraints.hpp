#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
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

// A relationship property write (none or Null is a removal) against the declared property types and NOT
// NULL constraints of its connection type: none, or the rendered message of the violation, which is kept as
// the graph's last one.
std::optional<std::string> check_relationship_property_write(DirGraph& graph, std::string_view connection_type,
                                                             std::string_view property,
                                                             const std::optional<datatypes::Value>& value);

}  // namespace tessel::graph::dir_graph
