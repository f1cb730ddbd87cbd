#pragma once

#include <functional>
#include <map>
#include <string>

namespace tessel::graph::tables {

// The declared shape of a list or map property (`property_shape.hpp`).
struct PropertyShape;
// The graph's shapes, under the key made of the node type, U+001F and the property.
using PropertyShapes = std::map<std::string, PropertyShape, std::less<>>;

}  // namespace tessel::graph::tables
