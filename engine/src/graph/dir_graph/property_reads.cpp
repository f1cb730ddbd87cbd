#include "graph/dir_graph/property_reads.hpp"

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/store_reads.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using datatypes::ValueKind;

Value owned_or_null(storage::PropertyRead read) { return std::move(read).into_owned().value_or(Value()); }

storage::PropertyRead stored(const storage::NodeProperties& node, std::string_view name) {
  return storage::node_properties_read(node, InternedKey::from_name(name));
}

// Float64 as is, Int64 and UniqueId converted; none for anything else.
std::optional<double> coordinate(const storage::PropertyRead& read) {
  const Value* v = read.get();
  if (v == nullptr) return std::nullopt;
  switch (v->kind()) {
    case ValueKind::Float64: return v->as_float64();
    // Integers beyond 2^53 in size may be rounded by this conversion.
    case ValueKind::Int64: return static_cast<double>(v->as_int64());
    case ValueKind::UniqueId: return static_cast<double>(v->as_unique_id());
    default: return std::nullopt;
  }
}

// `parts` names the latitude property first and the longitude second. Both must be numeric:
// latitude 59.3 with a text as longitude gives none.
std::optional<Value> point_of(const storage::NodeProperties& node, const std::pair<std::string, std::string>& parts) {
  auto lat = coordinate(stored(node, parts.first));
  auto lon = coordinate(stored(node, parts.second));
  if (!lat || !lon) return std::nullopt;
  return Value::point(*lat, *lon);
}

// An incomplete match falls through to the next source: "location" without a longitude is still
// looked up in `points` and then `shapes`.
std::optional<Value> spatial_value(const SpatialConfig& config, const storage::NodeProperties& node,
                                   std::string_view name) {
  if (name == "location" && config.location) {
    if (auto point = point_of(node, *config.location)) return point;
  }
  if (name == "geometry" && config.geometry) {
    if (auto value = std::move(stored(node, *config.geometry)).into_owned()) return value;
  }
  if (auto found = config.points.find(std::string(name)); found != config.points.end()) {
    if (auto point = point_of(node, found->second)) return point;
  }
  if (auto found = config.shapes.find(std::string(name)); found != config.shapes.end()) {
    // A configured shape name ends the search even when nothing is stored, giving a null value
    // where an incomplete point would fall through.
    return owned_or_null(stored(node, found->second));
  }
  return std::nullopt;
}

}  // namespace

Value node_property_by_name(const DirGraph& graph, const storage::NodeProperties& node, std::string_view name) {
  const std::string_view type = graph_interner(graph).resolve(node.record->node_type);
  const std::string_view canonical = resolve_field_alias(graph, type, name);
  // The key has to come from the canonical name: node_property_by_hash reads the store by key and
  // compares the name for the virtual ones, so the two must agree.
  return node_property_by_hash(graph, node, canonical, InternedKey::from_name(canonical));
}

bool name_reads_as_stored(const DirGraph& graph, std::string_view name) {
  if (name == "id" || name == "title" || name == "name" || names_node_type(name)) return false;
  // One type using the name as an alias is enough to refuse it, because the answer is applied to
  // nodes of all types.
  for (const TypeNameMapping* aliases : {graph_id_field_aliases(graph), graph_title_field_aliases(graph)})
    for (const auto& [type, alias] : *aliases)
      if (alias == name) return false;
  return true;
}

storage::PropertyRead node_property_read(const DirGraph& graph, const storage::NodeProperties& node,
                                         std::string_view name, InternedKey key, bool reads_as_stored) {
  if (reads_as_stored) {
    storage::PropertyRead read = storage::node_properties_read(node, key);
    // A miss is final only on a graph without spatial configurations; otherwise the name may still
    // stand for a point or shape.
    if (read.present() || DirGraphBuilder::catalog(graph).spatial_configs.empty()) return read;
  }
  Value value = node_property_by_name(graph, node, name);
  if (value.is_null()) return storage::PropertyRead::absent();
  return storage::PropertyRead::owned(std::move(value));
}

Value node_property_by_hash(const DirGraph& graph, const storage::NodeProperties& node, std::string_view canonical_name,
                            InternedKey key) {
  if (canonical_name == "title") return owned_or_null(storage::node_view_title(node));
  if (canonical_name == "id") return owned_or_null(storage::node_view_id(node));
  // Title and id come before the store, so a property stored under those names does not shadow
  // them; a stored "type" or "name" does win over the virtual one below.
  if (auto read = storage::node_properties_read(node, key); read.present()) return owned_or_null(std::move(read));
  const std::string_view type = graph_interner(graph).resolve(node.record->node_type);
  if (names_node_type(canonical_name)) return Value::string(std::string(type));
  if (canonical_name == "name") return owned_or_null(storage::node_view_title(node));
  if (!DirGraphBuilder::catalog(graph).spatial_configs.empty()) {
    if (auto config = DirGraphBuilder::catalog(graph).spatial_configs.find(std::string(type));
        config != DirGraphBuilder::catalog(graph).spatial_configs.end()) {
      if (auto value = spatial_value(config->second, node, canonical_name)) return std::move(*value);
    }
  }
  return Value();
}

void clear_result_incarnations(Value& value) {
  switch (value.kind()) {
    case ValueKind::Relationship: {
      // Without an incarnation there is nothing to strip, and the copy below is spared.
      if (!value.as_relationship().incarnation) return;
      datatypes::RelValue rel = value.as_relationship();
      rel.incarnation.reset();
      value = Value::relationship(std::move(rel));
      return;
    }
    case ValueKind::Path: {
      datatypes::PathValue path = value.as_path();
      for (datatypes::RelValue& rel : path.rels) rel.incarnation.reset();
      value = Value::path(std::move(path));
      return;
    }
    case ValueKind::List:
      for (Value& element : value.as_list()) clear_result_incarnations(element);
      return;
    case ValueKind::Map: {
      // The map is rebuilt from copied entries, while a list is changed in place. A relationship
      // in a map in a list is reached through both recursive cases.
      datatypes::PropMap::Entries entries(value.as_map().begin(), value.as_map().end());
      for (auto& [key, element] : entries) clear_result_incarnations(element);
      value = Value::map(datatypes::PropMap::from_entries(std::move(entries)));
      return;
    }
    default: return;
  }
}

}  // namespace tessel::graph::dir_graph
