/*
 * Reads an element or property out of a value that is already computed, choosing the route by
 * kind. Subscripts look at the index first and the container second; property reads go by the
 * value alone. The projected form hands graph elements, maps and temporal values to the computed
 * form and differs for points, text and the remaining kinds. A missing key or position mostly
 * comes back as Null, an unsuitable kind as a type error.
 */
#include "graph/languages/cypher/executor/expression/index_access.hpp"

#include <limits>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/languages/cypher/executor/list_args.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/executor/expression/temporal_components.hpp"
#include "graph/languages/cypher/semantic/value_without_properties.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

Value copy_or_null(const Value* v) { return v ? *v : Value::null(); }

using semantic::kind_without_properties;
using semantic::no_properties_error;
using semantic::without_leading_white_space;

}  // namespace

EvalResult list_index_value(const Value& container, std::int64_t position) {
  auto list = expect_list_arg(container, "A list index");
  if (!list) return fail(std::move(list.error()));
  if (list->is_null()) return Value::null();
  const Value::List& items = list->items();
  const auto length = static_cast<std::int64_t>(items.size());
  // Counted from the end once: with length 3, -1 becomes 2, while -4 becomes -1 and gives Null
  // below. A negative position plus a length cannot overflow.
  if (position < 0) position += length;
  if (position < 0 || position >= length) return Value::null();
  return items[static_cast<std::size_t>(position)];
}

EvalResult evaluate_index_access(const Value& container, const Value& index) {
  switch (index.kind()) {
    case ValueKind::Int64: return list_index_value(container, index.as_int64());
    // A Null index answers before the container is looked at, so even a container that cannot be
    // subscripted gives Null.
    case ValueKind::Null: return Value::null();
    case ValueKind::String: {
      const std::string& key = index.as_string();
      switch (container.kind()) {
        case ValueKind::Null: return Value::null();
        case ValueKind::Map: return copy_or_null(container.as_map().get(key));
        // The key is matched as written; field aliases are resolved in `computed_value_property`,
        // not for subscripts.
        case ValueKind::Node: return copy_or_null(container.as_node().properties.get(key));
        case ValueKind::Relationship: {
          const datatypes::RelValue& r = container.as_relationship();
          // A stored property named type wins; the relationship's own type answers when there is
          // none.
          if (const Value* v = r.properties.get(key)) return *v;
          if (key == "type" && !r.rel_type.empty()) return Value::string(r.rel_type);
          return Value::null();
        }
        default:
          return type_error("String index requires a map, node, or relationship; got " +
                            datatypes::value_debug(container));
      }
    }
    default: return type_error("List index must be an integer, got " + datatypes::value_debug(index));
  }
}

Value point_component(const Value& value, std::string_view key) {
  if (!value.is(ValueKind::Point)) return Value::null();
  if (key == "x" || key == "lon" || key == "lng" || key == "long" || key == "longitude")
    return Value::float64(value.as_point().lon);
  if (key == "y" || key == "lat" || key == "latitude") return Value::float64(value.as_point().lat);
  return Value::null();
}


EvalResult computed_value_property(const CypherExecutor& ex, const Value& value, std::string_view key) {
  switch (value.kind()) {
    case ValueKind::Map: return copy_or_null(value.as_map().get(key));
    case ValueKind::Node: {
      const datatypes::NodeValue& n = value.as_node();
      if (const Value* v = n.properties.get(key)) return *v;
      // The name as written has missed, so only an alias can still answer. Aliases are looked up
      // in the graph under the node's first label (an empty one if it has none); one equal to the
      // key would repeat the same miss.
      if (ex.graph == nullptr) return Value::null();
      const std::string_view label = n.labels.empty() ? std::string_view() : std::string_view(n.labels.front());
      const std::string_view canonical = dir_graph::resolve_field_alias(*ex.graph, label, key);
      if (canonical == key) return Value::null();
      return copy_or_null(n.properties.get(canonical));
    }
    case ValueKind::NodeRef:
      if (ex.graph == nullptr) return Value::null();
      return node_property_by_index(*ex.graph, value.as_node_ref(), key);
    case ValueKind::Relationship: return relationship_value_property(value.as_relationship(), key);
    case ValueKind::Point: return point_component(value, key);
    case ValueKind::String: {
      // Date reading comes before map reading, so a text that yields a component for this key is
      // not read as a map.
      if (auto component = string_date_component(value.as_string(), key)) return std::move(*component);
      return map_literal_text_get(value.as_string(), key).value_or(Value::null());
    }
    default:
      // Kinds without properties are refused first; for the others, a component the value does not
      // have is Null, not an error.
      if (kind_without_properties(value.kind())) return type_error(no_properties_error(value, key));
      return temporal_component(value, key).value_or(Value::null());
  }
}

EvalResult projected_value_property(const CypherExecutor& ex, const Value& value, std::string_view key) {
  switch (value.kind()) {
    case ValueKind::Map:
    case ValueKind::Node:
    case ValueKind::NodeRef:
    case ValueKind::Relationship: return computed_value_property(ex, value, key);
    case ValueKind::Point: {
      Value component = point_component(value, key);
      // `point_component` reports an unknown name as Null, which is turned here into the point
      // itself.
      return component.is_null() ? value : component;
    }
    case ValueKind::String: {
      // The refusal has to come first: after it, a key the text does not hold is Null. Leading
      // white space is dropped before the map is read, which the computed form does not do.
      if (semantic::projected_value_without_properties(value)) return type_error(no_properties_error(value, key));
      return map_literal_text_get(without_leading_white_space(value.as_string()), key).value_or(Value::null());
    }
    case ValueKind::DateTime:
    case ValueKind::Timestamp:
    case ValueKind::LocalTime:
    case ValueKind::Time:
    case ValueKind::ZonedDateTime:
    case ValueKind::Duration: return computed_value_property(ex, value, key);
    default:
      if (kind_without_properties(value.kind())) return type_error(no_properties_error(value, key));
      // The computed form would ask for a temporal component here; this one answers with the value
      // itself, whatever the key.
      return value;
  }
}

}  // namespace tessel::graph::languages::cypher::executor::expression
