/*
 * Reads a property of an edge, whether it is still in storage or already a relationship value. A
 * stored value that is not Null wins; otherwise both lookups hand the name to the same matching of
 * built-in keys, which turns an endpoint's index into its id value through the node's view.
 */
#include "graph/storage/edge_property.hpp"

#include <string>

#include "graph/storage/node_view.hpp"

namespace tessel::graph::storage {

using datatypes::Value;

Value edge_property_value(const GraphBackend& backend, const StringInterner& interner, const StoredEdgeFacts& edge,
                          std::span<const EdgeRecord::Property> entries, const PropertyName& name) {
  for (const auto& [key, value] : entries) {
    if (key != name.key()) continue;
    // A stored Null counts as absent: only the first entry of the key is looked at.
    if (!value.is_null()) return value;
    break;
  }
  // An entry "id" holding Null on edge 7 therefore reads as 7, while a name neither stored nor
  // built in gives Null. The type's name is resolved only on this path, not when a stored value
  // answers.
  return relationship_value_key(backend, name.name(), interner.resolve(edge.connection_type), edge.edge, edge.start,
                                edge.end);
}

Value rel_value_property(const GraphBackend& backend, const datatypes::RelValue& relationship, std::string_view name) {
  if (const Value* value = relationship.properties.get(name); value != nullptr && !value->is_null()) return *value;
  return relationship_value_key(backend, name, relationship.rel_type, relationship.id, relationship.start_id,
                                relationship.end_id);
}

Value relationship_value_key(const GraphBackend& backend, std::string_view name, std::string_view type_name,
                             EdgeIndex edge, NodeIndex start, NodeIndex end) {
  if (name == "id") return Value::int64(edge);
  if (name == "type" || name == "connection_type") return Value::string(std::string(type_name));
  if (name == "start" || name == "start_id") return node_id_value(backend, start);
  if (name == "end" || name == "end_id") return node_id_value(backend, end);
  return Value::null();
}

Value node_id_value(const GraphBackend& backend, NodeIndex node) {
  auto view = storage_node_view(backend, node);
  if (!view) return Value::null();
  // The id is made an owned value before the local view goes away; one that cannot be had reads as
  // Null.
  return std::move(node_view_id(*view)).into_owned().value_or(Value::null());
}

}  // namespace tessel::graph::storage
