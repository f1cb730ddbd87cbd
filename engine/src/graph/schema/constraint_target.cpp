/*
 * Joins a type and its properties with a dot; any count but one takes parentheses, so an empty
 * list gives "Person.()".
 */
#include "graph/schema/constraint_target.hpp"

namespace tessel::graph::schema {

std::string type_property_target(std::string_view type, std::span<const std::string> properties) {
  std::string text(type);
  if (properties.size() == 1) return text + "." + properties[0];
  text += ".(";
  for (std::size_t i = 0; i < properties.size(); ++i) {
    if (i > 0) text += ", ";
    text += properties[i];
  }
  return text + ")";
}

}  // namespace tessel::graph::schema
