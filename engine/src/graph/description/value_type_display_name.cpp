/*
 * Builds a type name by recursion: scalar kinds map to fixed words, while lists and maps ask for
 * the names of their contents one level deeper until the depth limit ends the descent.
 */
#include "graph/description/value_type_display_name.hpp"

namespace tessel::graph::description {

using datatypes::Value;
using datatypes::ValueKind;

namespace {
// Depth starts at 0, so levels 0 to 3 are named: an integer inside four lists gives
// list<list<list<list<...>>>>.
constexpr std::size_t kNamedDepth = 4;
}  // namespace

std::string value_type_display_name(const Value& value, std::size_t depth) {
  if (depth >= kNamedDepth) return "...";
  switch (value.kind()) {
    case ValueKind::UniqueId:
    case ValueKind::Int64: return "integer";
    case ValueKind::Float64: return "float";
    case ValueKind::String: return "string";
    case ValueKind::Boolean: return "boolean";
    case ValueKind::DateTime:
    case ValueKind::Timestamp: return "datetime";
    case ValueKind::Point: return "Point";
    case ValueKind::Null: return "Null";
    case ValueKind::NodeRef: return "NodeRef";
    case ValueKind::Duration: return "Duration";
    case ValueKind::Node: return "Node";
    case ValueKind::Relationship: return "Relationship";
    case ValueKind::Path: return "Path";
    case ValueKind::List: {
      const Value::List& items = value.as_list();
      // Later elements are not looked at, so a list of 1 and "a" is named list<integer>.
      return "list<" + (items.empty() ? std::string("?") : value_type_display_name(items.front(), depth + 1)) + ">";
    }
    case ValueKind::Map: {
      std::string out = "map{";
      bool first = true;
      // The limit bounds depth, not breadth: every entry is written, and its key goes in
      // unescaped.
      for (const auto& [key, entry] : value.as_map()) {
        if (!first) out += ", ";
        first = false;
        out += key;
        out += ": ";
        out += value_type_display_name(entry, depth + 1);
      }
      return out + "}";
    }
    case ValueKind::LocalTime: return "LocalTime";
    case ValueKind::Time: return "Time";
    case ValueKind::ZonedDateTime: return "ZonedDateTime";
  }
  return "";
}

}  // namespace tessel::graph::description
