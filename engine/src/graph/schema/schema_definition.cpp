#include "graph/schema/schema_definition.hpp"

namespace tessel::graph::schema {
namespace {

const NodeSchemaDefinition* node_schema(const std::optional<SchemaDefinition>& schema, std::string_view node_type) {
  if (!schema) return nullptr;
  const auto it = schema->node_schemas.find(node_type);
  return it == schema->node_schemas.end() ? nullptr : &it->second;
}

}  // namespace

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
  return node != nullptr && node->auto_timestamp.value_or(false);
}

}  // namespace tessel::graph::schema
