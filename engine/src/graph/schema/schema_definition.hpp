#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/json/json_reader.hpp"
#include "codec/json/json_writer.hpp"

namespace tessel::graph::schema {

// The declared schema of one node type.
struct NodeSchemaDefinition {
  std::vector<std::string> required_fields;
  std::vector<std::string> optional_fields;
  // Property name -> declared type name, as free text.
  std::map<std::string, std::string, std::less<>> field_types;
  std::optional<std::string> primary_key;
  // Each inner list is one uniqueness key; none and an empty list are distinct declarations.
  std::optional<std::vector<std::vector<std::string>>> unique;
  std::optional<std::string> layer;
  // When true, nodes added to the type are stamped with the audit properties.
  std::optional<bool> auto_timestamp;

  friend bool operator==(const NodeSchemaDefinition&, const NodeSchemaDefinition&) = default;
  // Reads the object of `node_schemas`: node type -> declaration; a type named twice keeps the later one.
  static codec::json::JsonResult<std::map<std::string, NodeSchemaDefinition, std::less<>>> deserialize(
      codec::json::JsonReader& reader);
};

// The declared schema of one connection type.
struct ConnectionSchemaDefinition {
  std::string source_type;
  std::string target_type;
  std::optional<std::string> cardinality;
  std::vector<std::string> required_properties;
  std::map<std::string, std::string, std::less<>> property_types;
  std::optional<bool> auto_timestamp;

  friend bool operator==(const ConnectionSchemaDefinition&, const ConnectionSchemaDefinition&) = default;
  // Reads the object of `connection_schemas`.
  static codec::json::JsonResult<std::map<std::string, ConnectionSchemaDefinition, std::less<>>> deserialize(
      codec::json::JsonReader& reader);
};

// A graph's declared schema. Two empty maps are a declaration of their own, distinct from no schema at all.
struct SchemaDefinition {
  std::map<std::string, NodeSchemaDefinition, std::less<>> node_schemas;
  std::map<std::string, ConnectionSchemaDefinition, std::less<>> connection_schemas;

  friend bool operator==(const SchemaDefinition&, const SchemaDefinition&) = default;
  // Refuses a declaration that constrains an engine-owned provenance key (updated_at, git_sha, modified_by):
  // node types in name order (required fields, field types, primary key, unique lists), then connection
  // types (required properties, property types). Optional fields and layers are not constraints.
  std::expected<void, std::string> check_provenance_keys() const;
  // The current schema with every type the incoming one declares replaced whole by the incoming declaration.
  static SchemaDefinition merge_by_type(SchemaDefinition current, SchemaDefinition incoming);
  // Reads the value of the metadata member `schema_definition`: null gives none.
  static codec::json::JsonResult<std::optional<SchemaDefinition>> deserialize(codec::json::JsonReader& reader);
};

// Writes the member `auto_timestamp` as null, true or false.
void json_pretty_field_auto_timestamp(codec::json::JsonWriter& writer, const std::optional<bool>& value);
// Writes the member `schema_definition` (null without a schema), every record with all its keys in
// declaration order and none values as null.
void json_pretty_field_schema_definition(codec::json::JsonWriter& writer, const std::optional<SchemaDefinition>& schema);

// Whether a property name is one the engine stamps on writes and owns.
bool is_provenance_key(std::string_view name) noexcept;

// The declared (property, type) entries of a node type; empty without a schema for the type.
std::vector<std::pair<std::string, std::string>> node_schema_field_types(const std::optional<SchemaDefinition>& schema,
                                                                          std::string_view node_type);
// The primary-key property of a node type; none without a schema or a key.
std::optional<std::string> node_schema_primary_key(const std::optional<SchemaDefinition>& schema,
                                                   std::string_view node_type);
// Whether the node type's schema asks for audit stamps.
bool node_schema_auto_timestamp(const std::optional<SchemaDefinition>& schema, std::string_view node_type);

}  // namespace tessel::graph::schema
