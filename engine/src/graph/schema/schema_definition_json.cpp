/*
 * Converts a schema declaration between JSON and the schema structs. Reading goes from the outer
 * object to a map of types and then to one record per type; each level hands the same reader down,
 * and an error is passed up through the levels as the result. The field tables tie member names to
 * the numbers that the record callbacks branch on. Writing walks the same structure by hand and
 * emits members in table order, with null for unset options.
 */
#include <array>

#include "codec/json/record_reader.hpp"
#include "graph/schema/schema_definition.hpp"

namespace tessel::graph::schema {
namespace {

using codec::json::FieldSpec;
using codec::json::JsonReader;
using codec::json::JsonResult;
using codec::json::JsonWriter;
using codec::json::Presence;

// Stores what a reader step gives into `target`.
template <typename T, typename U>
JsonResult<void> into(JsonResult<U> read, T& target) {
  // On failure the target keeps its old value and only the error travels on.
  if (!read) return std::unexpected(read.error());
  target = std::move(*read);
  return {};
}

// Keeps three inputs apart: null gives an empty optional, [] an optional holding no lists, and
// [["a","b"],["c"]] two keys, the first made of two properties.
JsonResult<std::optional<std::vector<std::vector<std::string>>>> read_unique(JsonReader& reader) {
  // The result has two layers: the outer one reports a read error, the inner one whether a null
  // was there. This must run before the sequence is read, because the same position may hold
  // either.
  auto null = reader.take_null();
  if (!null) return std::unexpected(null.error());
  // A success that holds none, not an error.
  if (*null) return std::optional<std::vector<std::vector<std::string>>>();
  std::vector<std::vector<std::string>> lists;
  // The lists are collected in a local, so a failure midway discards those already read.
  auto done = codec::json::read_sequence(reader, [&]() -> JsonResult<void> {
    auto list = codec::json::read_string_list(reader);
    if (!list) return std::unexpected(list.error());
    lists.push_back(std::move(*list));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return std::optional(std::move(lists));
}

// Positions in this table are the field numbers read_node_schema switches on, so inserting or
// reordering an entry means renumbering its cases. The writer repeats the same order by hand.
constexpr std::array<FieldSpec, 7> kNodeFields{{{"required_fields", Presence::Required},
                                                 {"optional_fields", Presence::Required},
                                                 {"field_types", Presence::Required},
                                                 {"primary_key", Presence::Defaulted},
                                                 {"unique", Presence::Defaulted},
                                                 {"layer", Presence::Defaulted},
                                                 {"auto_timestamp", Presence::Defaulted}}};

// The same tie holds with read_connection_schema: source_type is 0, and auto_timestamp is 5, which
// its default case handles.
constexpr std::array<FieldSpec, 6> kConnectionFields{{{"source_type", Presence::Required},
                                                       {"target_type", Presence::Required},
                                                       {"cardinality", Presence::Optional},
                                                       {"required_properties", Presence::Required},
                                                       {"property_types", Presence::Required},
                                                       {"auto_timestamp", Presence::Defaulted}}};

// Entry 0 is node_schemas; the reader takes any other number as connection_schemas, so a third
// entry would need a branch of its own.
constexpr std::array<FieldSpec, 2> kSchemaFields{{{"node_schemas", Presence::Required},
                                                   {"connection_schemas", Presence::Required}}};

// Fills a local record through the callback and returns it only when read_record succeeds, so
// callers do not see a half-read declaration.
JsonResult<NodeSchemaDefinition> read_node_schema(JsonReader& reader) {
  NodeSchemaDefinition node;
  auto done = codec::json::read_record(reader, "struct NodeSchemaDefinition", kNodeFields,
                                       [&](std::size_t field) -> JsonResult<void> {
                                         // For example, the member "unique" is at table position
                                         // 4, which selects read_unique and stores its result in
                                         // node.unique.
                                         switch (field) {
                                           case 0: return into(codec::json::read_string_list(reader), node.required_fields);
                                           case 1: return into(codec::json::read_string_list(reader), node.optional_fields);
                                           case 2: return into(codec::json::read_string_map(reader), node.field_types);
                                           case 3: return into(codec::json::read_optional_string(reader), node.primary_key);
                                           case 4: return into(read_unique(reader), node.unique);
                                           case 5: return into(codec::json::read_optional_string(reader), node.layer);
                                           // Covers field 6, the last of the table. An entry
                                           // appended to the table without a case would also land
                                           // here and be read as a boolean into auto_timestamp.
                                           default: return into(codec::json::read_optional_bool(reader), node.auto_timestamp);
                                         }
                                       });
  if (!done) return std::unexpected(done.error());
  return node;
}

// Works like read_node_schema with its own table. The two end types are plain strings in the
// struct and use the plain string reader, whereas cardinality goes through the optional one.
JsonResult<ConnectionSchemaDefinition> read_connection_schema(JsonReader& reader) {
  ConnectionSchemaDefinition connection;
  auto done = codec::json::read_record(
      reader, "struct ConnectionSchemaDefinition", kConnectionFields, [&](std::size_t field) -> JsonResult<void> {
        switch (field) {
          case 0: return into(reader.read_string(), connection.source_type);
          case 1: return into(reader.read_string(), connection.target_type);
          case 2: return into(codec::json::read_optional_string(reader), connection.cardinality);
          case 3: return into(codec::json::read_string_list(reader), connection.required_properties);
          case 4: return into(codec::json::read_string_map(reader), connection.property_types);
          default: return into(codec::json::read_optional_bool(reader), connection.auto_timestamp);
        }
      });
  if (!done) return std::unexpected(done.error());
  return connection;
}

// Shared by both type maps. The caller must name Record, since it cannot be deduced from the
// arguments; each entry's name becomes the key and read_one parses the value that goes with it.
template <typename Record, typename ReadOne>
JsonResult<std::map<std::string, Record, std::less<>>> read_schema_map(JsonReader& reader, ReadOne read_one) {
  std::map<std::string, Record, std::less<>> out;
  auto done = codec::json::read_map(reader, [&](std::string name) -> JsonResult<void> {
    auto record = read_one(reader);
    if (!record) return std::unexpected(record.error());
    // Replaces an earlier entry of the same name, for connection types as for node types; insert
    // would keep the first one instead.
    out.insert_or_assign(std::move(name), std::move(*record));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

void write_string_map(JsonWriter& writer, std::string_view key,
                      const std::map<std::string, std::string, std::less<>>& map) {
  codec::json::json_pretty_field_string_map(writer, key, map);
}

}  // namespace

JsonResult<std::map<std::string, NodeSchemaDefinition, std::less<>>> NodeSchemaDefinition::deserialize(
    JsonReader& reader) {
  return read_schema_map<NodeSchemaDefinition>(reader, read_node_schema);
}

JsonResult<std::map<std::string, ConnectionSchemaDefinition, std::less<>>> ConnectionSchemaDefinition::deserialize(
    JsonReader& reader) {
  return read_schema_map<ConnectionSchemaDefinition>(reader, read_connection_schema);
}

// A null becomes a success without a schema, while two empty member objects become a schema with
// two empty maps. The writer keeps these cases apart as well.
JsonResult<std::optional<SchemaDefinition>> SchemaDefinition::deserialize(JsonReader& reader) {
  auto null = reader.take_null();
  if (!null) return std::unexpected(null.error());
  if (*null) return std::optional<SchemaDefinition>();
  SchemaDefinition schema;
  auto done = codec::json::read_record(reader, "struct SchemaDefinition", kSchemaFields,
                                       [&](std::size_t field) -> JsonResult<void> {
                                         if (field == 0) return into(NodeSchemaDefinition::deserialize(reader), schema.node_schemas);
                                         return into(ConnectionSchemaDefinition::deserialize(reader), schema.connection_schemas);
                                       });
  if (!done) return std::unexpected(done.error());
  return std::optional(std::move(schema));
}

// Serves node and connection records alike. Unset and false stay different in the output, although
// node_schema_auto_timestamp treats both as false.
void json_pretty_field_auto_timestamp(JsonWriter& writer, const std::optional<bool>& value) {
  writer.key("auto_timestamp");
  if (value) {
    writer.boolean(*value);
  } else {
    writer.null();
  }
}

void json_pretty_field_schema_definition(JsonWriter& writer, const std::optional<SchemaDefinition>& schema) {
  writer.key("schema_definition");
  // The key is already written, so a value must follow even without a schema.
  if (!schema) {
    writer.null();
    return;
  }
  writer.begin_object();
  writer.key("node_schemas");
  writer.begin_object();
  // std::map iterates in key order, so types come out sorted by name, whatever order they were
  // declared in.
  for (const auto& [type, node] : schema->node_schemas) {
    writer.key(type);
    writer.begin_object();
    codec::json::json_pretty_field_strings(writer, "required_fields", node.required_fields);
    codec::json::json_pretty_field_strings(writer, "optional_fields", node.optional_fields);
    write_string_map(writer, "field_types", node.field_types);
    codec::json::json_pretty_field_option_string(writer, "primary_key", node.primary_key);
    writer.key("unique");
    // Tests whether a declaration is present, not whether it has lists: a present but empty one is
    // written as [].
    if (node.unique) {
      writer.begin_array();
      // Lists and the names in them keep their stored order, as neither is sorted here.
      for (const auto& list : *node.unique) {
        writer.begin_array();
        for (const std::string& name : list) writer.string(name);
        writer.end_array();
      }
      writer.end_array();
    } else {
      writer.null();
    }
    codec::json::json_pretty_field_option_string(writer, "layer", node.layer);
    json_pretty_field_auto_timestamp(writer, node.auto_timestamp);
    writer.end_object();
  }
  writer.end_object();
  writer.key("connection_schemas");
  writer.begin_object();
  for (const auto& [type, connection] : schema->connection_schemas) {
    writer.key(type);
    writer.begin_object();
    // Members follow kConnectionFields by hand: a new field needs an entry there, a case in
    // read_connection_schema and a line here.
    codec::json::json_write_field_str(writer, "source_type", connection.source_type);
    codec::json::json_write_field_str(writer, "target_type", connection.target_type);
    codec::json::json_pretty_field_option_string(writer, "cardinality", connection.cardinality);
    codec::json::json_pretty_field_strings(writer, "required_properties", connection.required_properties);
    write_string_map(writer, "property_types", connection.property_types);
    json_pretty_field_auto_timestamp(writer, connection.auto_timestamp);
    writer.end_object();
  }
  // Closes connection_schemas; the call after it closes the schema_definition object itself.
  writer.end_object();
  writer.end_object();
}

}  // namespace tessel::graph::schema
