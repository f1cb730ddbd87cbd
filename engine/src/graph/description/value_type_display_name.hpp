#pragma once

#include <cstddef>
#include <string>

#include "datatypes/value.hpp"

namespace tessel::graph::description {

// The type of a value as the description names it to an agent: scalars by their kind ("integer", "string",
// ...), a list by its first element ("list<string>", "list<?>" when empty), a map by its entries in key order
// ("map{a: integer, b: list<float>}"). Nesting past four levels is cut to "...", so that a deep value cannot
// make the name long.
std::string value_type_display_name(const datatypes::Value& value, std::size_t depth = 0);

}  // namespace tessel::graph::description
