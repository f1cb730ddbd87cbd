/*
 * Answers questions about a declared schema: whether it constrains a reserved property name, what
 * two schemas give when merged, and what one node type declares. The node lookups share one helper
 * that folds "no schema" and "type not declared" into a null pointer, and they return copies, so
 * their results outlive the schema. The provenance check stops at the first offending name.
 */
#include "graph/schema/schema_definition.hpp"

namespace tessel::graph::schema {
namespace {

// The pointer refers into the caller's map, so it is good only while that schema lives and the
// entry is not erased.
const NodeSchemaDefinition* node_schema(const std::optional<SchemaDefinition>& schema, std::string_view node_type) {
  if (!schema) return nullptr;
  const auto it = schema->node_schemas.find(node_type);
  return it == schema->node_schemas.end() ? nullptr : &it->second;
}

}  // namespace

bool is_provenance_key(std::string_view name) noexcept {
  return name == "updated_at" || name == "git_sha" || name == "modified_by";
}

std::expected<void, std::string> SchemaDefinition::check_provenance_keys() const {
  // Only builds the error; each use must return it for the check to stop.
  const auto refuse = [](std::string_view name, std::string_view what, std::string_view type) {
    return std::unexpected("cannot constrain '" + std::string(name) + "' on " + std::string(what) + " '" +
                           std::string(type) +
                           "': updated_at, git_sha and modified_by are provenance keys the engine owns and stamps on "
                           "writes to auto_timestamp types, so they cannot carry a constraint. Constrain a property of "
                           "your own instead.");
  };
  for (const auto& [type, node] : node_schemas) {
    for (const std::string& name : node.required_fields) {
      if (is_provenance_key(name)) return refuse(name, "node type", type);
    }
    // The property name alone counts: updated_at is refused whatever type is declared for it.
    for (const auto& [name, declared] : node.field_types) {
      if (is_provenance_key(name)) return refuse(name, "node type", type);
    }
    if (node.primary_key && is_provenance_key(*node.primary_key)) return refuse(*node.primary_key, "node type", type);
    // value_or turns an absent declaration into an empty list, so neither gives an iteration. Each
    // name of a compound key is tested: {{"id", "git_sha"}} is refused for its second name.
    for (const auto& list : node.unique.value_or(std::vector<std::vector<std::string>>{})) {
      for (const std::string& name : list) {
        if (is_provenance_key(name)) return refuse(name, "node type", type);
      }
    }
  }
  for (const auto& [type, connection] : connection_schemas) {
    for (const std::string& name : connection.required_properties) {
      if (is_provenance_key(name)) return refuse(name, "connection type", type);
    }
    for (const auto& [name, declared] : connection.property_types) {
      if (is_provenance_key(name)) return refuse(name, "connection type", type);
    }
  }
  return {};
}

// Both schemas are taken by value, so records can be moved instead of copied. With types A and B
// in current and B and C in incoming, the result holds A from current and B and C from incoming;
// no field of the old B survives.
SchemaDefinition SchemaDefinition::merge_by_type(SchemaDefinition current, SchemaDefinition incoming) {
  for (auto& [type, node] : incoming.node_schemas) current.node_schemas.insert_or_assign(type, std::move(node));
  for (auto& [type, connection] : incoming.connection_schemas) {
    current.connection_schemas.insert_or_assign(type, std::move(connection));
  }
  return current;
}

std::vector<std::pair<std::string, std::string>> node_schema_field_types(const std::optional<SchemaDefinition>& schema,
                                                                          std::string_view node_type) {
  const NodeSchemaDefinition* node = node_schema(schema, node_type);
  if (node == nullptr) return {};
  return {node->field_types.begin(), node->field_types.end()};
}

std::optional<std::string> node_schema_primary_key(const std::optional<SchemaDefinition>& schema,
                                                   std::string_view node_type) {
  const NodeSchemaDefinition* node = node_schema(schema, node_type);
  return node == nullptr ? std::nullopt : node->primary_key;
}

bool node_schema_auto_timestamp(const std::optional<SchemaDefinition>& schema, std::string_view node_type) {
  const NodeSchemaDefinition* node = node_schema(schema, node_type);
  // An undeclared type, an unset flag and an explicit false all give false.
  return node != nullptr && node->auto_timestamp.value_or(false);
}

}  // namespace tessel::graph::schema
