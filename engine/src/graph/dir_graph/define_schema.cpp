#include "graph/dir_graph/define_schema.hpp"

#include <algorithm>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/session_state.hpp"

namespace tessel::graph::schema {

using dir_graph::DirGraphBuilder;

std::vector<CompositeIndexKey> schema_key_declarations(const std::optional<SchemaDefinition>& schema) {
  std::vector<CompositeIndexKey> keys;
  if (!schema) return keys;
  for (const auto& [type, node] : schema->node_schemas) {
    if (node.primary_key && *node.primary_key != "id") keys.push_back(CompositeIndexKey{type, {*node.primary_key}});
    if (node.unique) {
      for (const auto& list : *node.unique) keys.push_back(CompositeIndexKey{type, list});
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

std::expected<void, error::EngineError> define_schema(DirGraph& graph, SchemaDefinition schema, bool replace) {
  // 1. Provenance keys cannot be constrained.
  if (auto checked = schema.check_provenance_keys(); !checked) {
    return std::unexpected(error::variant::Argument{std::move(checked.error())});
  }
  // 2. The schema to install.
  SchemaDefinition next =
      replace ? std::move(schema)
              : SchemaDefinition::merge_by_type(
                    DirGraphBuilder::catalog(graph).schema_definition.value_or(SchemaDefinition{}), std::move(schema));
  // 3. The shapes its field types declare. The graph is still untouched.
  tables::PropertyShapes shapes;
  for (const auto& [type, node] : next.node_schemas) {
    for (const auto& [property, declared] : node.field_types) {
      auto shape = tables::parse_property_shape(declared);
      if (!shape) {
        return std::unexpected(error::variant::Schema{
            error::SchemaErrorKind::UnknownProperty,
            "define_schema types for " + type + "." + property + ": " + shape.error()});
      }
      if (*shape) shapes.insert_or_assign(tables::property_shape_key(type, property), std::move(**shape));
    }
  }
  // 4. Release the keys of the schema being replaced (DDL UNIQUE keys keep their indexes).
  std::optional<SchemaDefinition> previous =
      std::exchange(DirGraphBuilder::catalog(graph).schema_definition, std::nullopt);
  const std::vector<CompositeIndexKey> previous_keys = schema_key_declarations(previous);
  for (const CompositeIndexKey& key : previous_keys) release_schema_key(graph, key.node_type, key.properties);
  // 5, 6. The new schema, with every DDL NOT NULL declaration applied again.
  DirGraphBuilder::catalog(graph).schema_definition = std::move(next);
  for (const auto& [type, property] : std::set(DirGraphBuilder::catalog(graph).ddl_not_null_constraints)) {
    declare_schema_required(graph, type, property);
  }
  // 7. The new schema's keys; the first that fails rolls everything back.
  const std::vector<CompositeIndexKey> keys =
      schema_key_declarations(DirGraphBuilder::catalog(graph).schema_definition);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto installed = install_unique_index(graph, keys[i].node_type, keys[i].properties);
    if (installed) continue;
    for (std::size_t k = 0; k < i; ++k) release_schema_key(graph, keys[k].node_type, keys[k].properties);
    DirGraphBuilder::catalog(graph).schema_definition = std::move(previous);
    for (const CompositeIndexKey& key : previous_keys) {
      // Best effort: data that no longer allows a previous key leaves it without an index.
      (void)install_unique_index(graph, key.node_type, key.properties);
    }
    return std::unexpected(std::move(installed.error()).into_engine_error());
  }
  // 8. The shapes follow the schema whole.
  DirGraphBuilder::catalog(graph).property_shapes = std::move(shapes);
  dir_graph::raise_graph_generation(graph);
  return {};
}

}  // namespace tessel::graph::schema
