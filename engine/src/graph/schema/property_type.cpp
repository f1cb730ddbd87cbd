/*
 * Maps declared property types and runtime value kinds onto one shared set of type names, and
 * decides whether a value fits a declaration. The name functions and the conformance test keep the
 * same pairing: for a kind other than Null, a value is accepted exactly when both names are equal.
 * A rejected value is therefore not reported under the declared type's own name.
 */
#include "graph/schema/property_type.hpp"

namespace tessel::graph::schema {

using datatypes::ValueKind;

std::string_view property_type_name(PropertyType type) noexcept {
  switch (type) {
    case PropertyType::Boolean: return "BOOLEAN";
    case PropertyType::String: return "STRING";
    case PropertyType::Integer: return "INTEGER";
    case PropertyType::Float: return "FLOAT";
    case PropertyType::Date: return "DATE";
    case PropertyType::LocalDateTime: return "LOCAL DATETIME";
    case PropertyType::Duration: return "DURATION";
    case PropertyType::Point: return "POINT";
    case PropertyType::LocalTime: return "LOCAL TIME";
    case PropertyType::ZonedTime: return "ZONED TIME";
    case PropertyType::ZonedDateTime: return "ZONED DATETIME";
  }
  // Reached only by a value outside the enumerators. With no default case, a compiler's switch
  // warning can point out an enumerator left unhandled.
  return "";
}

std::string_view value_kind_type_name(ValueKind kind) noexcept {
  switch (kind) {
    case ValueKind::UniqueId:
    case ValueKind::Int64: return "INTEGER";
    case ValueKind::Float64: return "FLOAT";
    case ValueKind::String: return "STRING";
    case ValueKind::Boolean: return "BOOLEAN";
    // Kind and name differ here: DateTime is reported as DATE, while Timestamp below is LOCAL
    // DATETIME. property_type_accepts pairs them the same way, so change both together.
    case ValueKind::DateTime: return "DATE";
    case ValueKind::Point: return "POINT";
    case ValueKind::NodeRef:
    case ValueKind::Node: return "NODE";
    case ValueKind::Duration: return "DURATION";
    case ValueKind::Relationship: return "RELATIONSHIP";
    case ValueKind::Path: return "PATH";
    case ValueKind::List: return "LIST";
    case ValueKind::Map: return "MAP";
    case ValueKind::Timestamp: return "LOCAL DATETIME";
    case ValueKind::LocalTime: return "LOCAL TIME";
    case ValueKind::Time: return "ZONED TIME";
    case ValueKind::ZonedDateTime: return "ZONED DATETIME";
    case ValueKind::Null: return "NULL";
  }
  return "";
}

bool property_type_accepts(PropertyType type, ValueKind kind) noexcept {
  // Tested before the switch, since no case below matches Null.
  if (kind == ValueKind::Null) return true;
  switch (type) {
    case PropertyType::Boolean: return kind == ValueKind::Boolean;
    case PropertyType::String: return kind == ValueKind::String;
    // Both kinds reported as INTEGER conform. There is no numeric widening: an Int64 offered to
    // Float gives false.
    case PropertyType::Integer: return kind == ValueKind::Int64 || kind == ValueKind::UniqueId;
    case PropertyType::Float: return kind == ValueKind::Float64;
    case PropertyType::Date: return kind == ValueKind::DateTime;
    case PropertyType::LocalDateTime: return kind == ValueKind::Timestamp;
    case PropertyType::Duration: return kind == ValueKind::Duration;
    case PropertyType::Point: return kind == ValueKind::Point;
    case PropertyType::LocalTime: return kind == ValueKind::LocalTime;
    case PropertyType::ZonedTime: return kind == ValueKind::Time;
    case PropertyType::ZonedDateTime: return kind == ValueKind::ZonedDateTime;
  }
  return false;
}

std::optional<PropertyType> property_type_constraint_for(const PropertyTypeConstraints& constraints,
                                                         std::string_view type, std::string_view property) {
  // std::less<> on both map levels lets find take the string_view directly. An unknown type and an
  // unconstrained property give the same empty result.
  const auto outer = constraints.find(type);
  if (outer == constraints.end()) return std::nullopt;
  const auto inner = outer->second.find(property);
  if (inner == outer->second.end()) return std::nullopt;
  return inner->second;
}

}  // namespace tessel::graph::schema
