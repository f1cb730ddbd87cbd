#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "datatypes/value.hpp"

namespace tessel::graph::schema {

// The type a PROPERTY TYPE constraint declares.
enum class PropertyType : std::uint8_t {
  Boolean,
  String,
  Integer,
  Float,
  Date,
  LocalDateTime,
  Duration,
  Point,
  LocalTime,
  ZonedTime,
  ZonedDateTime,
};

// The type's name in messages ("BOOLEAN", "LOCAL DATETIME", ...).
std::string_view property_type_name(PropertyType type) noexcept;
// The name a non-conforming value is reported under ("INTEGER", "NODE", "LIST", ...).
std::string_view value_kind_type_name(datatypes::ValueKind kind) noexcept;
// Whether a value of that kind conforms; Null conforms to every type.
bool property_type_accepts(PropertyType type, datatypes::ValueKind kind) noexcept;

// Type name -> property -> declared type.
using PropertyTypeConstraints = std::map<std::string, std::map<std::string, PropertyType, std::less<>>, std::less<>>;

std::optional<PropertyType> property_type_constraint_for(const PropertyTypeConstraints& constraints,
                                                         std::string_view type, std::string_view property);

}  // namespace tessel::graph::schema
