#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "graph/schema/property_type.hpp"

namespace tessel::graph::schema {

// The coarse class of values a declared property type admits, for comparing a declaration with what a query
// does to the property (CONTAINS on a numeric property, an IN list with no value of the property's class).
enum class DeclaredTypeClass : std::uint8_t { Numeric, String, Boolean, DateTime, Time };

// Duration and Point belong to no class.
std::optional<DeclaredTypeClass> declared_type_class(PropertyType type) noexcept;

// A type name as a schema definition writes it, matched without regard to ASCII case ("DateTime", "i64",
// "double"); an unknown or empty name belongs to no class.
std::optional<DeclaredTypeClass> declared_type_class(std::string_view type_name) noexcept;

// The class a value of that kind belongs to; null, points, durations, graph elements, lists and maps belong to
// none.
std::optional<DeclaredTypeClass> declared_type_class(datatypes::ValueKind kind) noexcept;

}  // namespace tessel::graph::schema
