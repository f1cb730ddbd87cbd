#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tessel::graph::schema {

// A constraint's target as messages name it, and the name of a constraint declared without one:
// "Person.email", or "Person.(a, b)" for several properties.
std::string type_property_target(std::string_view type, std::span<const std::string> properties);

}  // namespace tessel::graph::schema
