#include <gtest/gtest.h>

#include <string>

#include "codec/json/record_reader.hpp"
#include "graph/schema/constraint_declarations.hpp"
#include "graph/schema/schema_definition.hpp"
#include "support/sorted_json.hpp"

namespace tessel::graph::schema {
namespace {

using codec::json::JsonLayout;
using codec::json::JsonReader;
using codec::json::JsonWriter;

codec::json::JsonResult<std::optional<SchemaDefinition>> read_schema(std::string_view text) {
  JsonReader reader(text);
  auto schema = SchemaDefinition::deserialize(reader);
  if (schema) {
    if (auto end = reader.finish(); !end) return std::unexpected(end.error());
  }
  return schema;
}

// The value of `schema_definition` as a `.tsl` head records it (keys in byte order).
std::string tree_text(const std::optional<SchemaDefinition>& schema) {
  return tessel::testing::sorted_member_value_text(
      "schema_definition", [&](JsonWriter& writer) { json_pretty_field_schema_definition(writer, schema); });
}

struct SchemaReadCase {
  std::string name;
  std::string text;
  std::string outcome;  // the value-tree text of what was read, or the error text
};

void PrintTo(const SchemaReadCase& c, std::ostream* os) { *os << c.name; }

class SchemaDefinitionReadTest : public ::testing::TestWithParam<SchemaReadCase> {};

TEST_P(SchemaDefinitionReadTest, ReadsAndWritesBackOrRefuses) {
  auto schema = read_schema(GetParam().text);
  EXPECT_EQ(schema ? tree_text(*schema) : schema.error().text(), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SchemaDefinitionReadTest,
    ::testing::Values(
        SchemaReadCase{"null_is_no_schema", "null", "null"},
        SchemaReadCase{"two_empty_maps_are_a_schema", R"({"node_schemas":{},"connection_schemas":{}})",
                       R"({"connection_schemas":{},"node_schemas":{}})"},
        SchemaReadCase{"missing_connection_schemas", R"({"node_schemas":{}})",
                       "missing field `connection_schemas` at line 1 column 19"},
        SchemaReadCase{"node_with_three_required_members",
                       R"({"node_schemas":{"T":{"required_fields":["a"],"optional_fields":[],"field_types":{},"types":1}},"connection_schemas":{}})",
                       R"({"connection_schemas":{},"node_schemas":{"T":{"auto_timestamp":null,"field_types":{},"layer":null,"optional_fields":[],"primary_key":null,"required_fields":["a"],"unique":null}}})"},
        SchemaReadCase{"unique_empty_and_auto_timestamp_false",
                       R"({"node_schemas":{"T":{"required_fields":[],"optional_fields":[],"field_types":{},"unique":[],"auto_timestamp":false}},"connection_schemas":{}})",
                       R"({"connection_schemas":{},"node_schemas":{"T":{"auto_timestamp":false,"field_types":{},"layer":null,"optional_fields":[],"primary_key":null,"required_fields":[],"unique":[]}}})"},
        SchemaReadCase{"node_as_three_element_array", R"({"node_schemas":{"T":[["a"],[],{}]},"connection_schemas":{}})",
                       R"({"connection_schemas":{},"node_schemas":{"T":{"auto_timestamp":null,"field_types":{},"layer":null,"optional_fields":[],"primary_key":null,"required_fields":["a"],"unique":null}}})"},
        SchemaReadCase{"node_as_two_element_array", R"({"node_schemas":{"T":[["a"],[]]},"connection_schemas":{}})",
                       "invalid length 2, expected struct NodeSchemaDefinition with 7 elements at line 1 column 31"},
        SchemaReadCase{"schema_as_short_array", R"([{}])",
                       "invalid length 1, expected struct SchemaDefinition with 2 elements at line 1 column 4"},
        SchemaReadCase{"connection_without_cardinality",
                       R"({"node_schemas":{},"connection_schemas":{"R":{"source_type":"A","target_type":"B","required_properties":[],"property_types":{"w":"float"}}}})",
                       R"({"connection_schemas":{"R":{"auto_timestamp":null,"cardinality":null,"property_types":{"w":"float"},"required_properties":[],"source_type":"A","target_type":"B"}},"node_schemas":{}})"},
        SchemaReadCase{"connection_without_source_type",
                       R"({"node_schemas":{},"connection_schemas":{"R":{"target_type":"B","required_properties":[],"property_types":{}}}})",
                       "missing field `source_type` at line 1 column 109"},
        SchemaReadCase{"node_schemas_not_a_map", R"({"node_schemas":[],"connection_schemas":{}})",
                       "invalid type: sequence, expected a map at line 1 column 17"}),
    [](const ::testing::TestParamInfo<SchemaReadCase>& info) { return info.param.name; });

TEST(SchemaDefinitionJson, PrettyFormWritesEveryKeyInDeclarationOrder) {
  SchemaDefinition schema;
  NodeSchemaDefinition node;
  node.required_fields = {"code"};
  node.unique = std::vector<std::vector<std::string>>{{"a", "b"}};
  schema.node_schemas.emplace("Item", node);
  JsonWriter writer(JsonLayout::Pretty);
  writer.begin_object();
  json_pretty_field_schema_definition(writer, schema);
  writer.end_object();
  EXPECT_EQ(writer.text(),
            "{\n"
            "  \"schema_definition\": {\n"
            "    \"node_schemas\": {\n"
            "      \"Item\": {\n"
            "        \"required_fields\": [\n"
            "          \"code\"\n"
            "        ],\n"
            "        \"optional_fields\": [],\n"
            "        \"field_types\": {},\n"
            "        \"primary_key\": null,\n"
            "        \"unique\": [\n"
            "          [\n"
            "            \"a\",\n"
            "            \"b\"\n"
            "          ]\n"
            "        ],\n"
            "        \"layer\": null,\n"
            "        \"auto_timestamp\": null\n"
            "      }\n"
            "    },\n"
            "    \"connection_schemas\": {}\n"
            "  }\n"
            "}");
  JsonReader reader(std::string_view(writer.text()).substr(writer.text().find(':') + 1,
                                                          writer.text().rfind('}') - writer.text().find(':') - 1));
  auto read = SchemaDefinition::deserialize(reader);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(*read, schema);
}

codec::json::JsonResult<ConstraintDeclarations> read_declarations(std::string_view text) {
  JsonReader reader(text);
  ConstraintDeclarations declarations;
  auto done = codec::json::read_map(reader, [&](std::string key) -> codec::json::JsonResult<void> {
    auto known = json_read_constraint_declaration_member(reader, key, declarations);
    if (!known) return std::unexpected(known.error());
    if (!*known) return reader.skip_value();
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return declarations;
}

std::string declarations_tree(const ConstraintDeclarations& declarations) {
  return tessel::testing::sorted_members_text(
      [&](JsonWriter& writer) { json_pretty_fields_constraint_declarations(writer, declarations); });
}

struct DeclarationsCase {
  std::string name;
  std::string text;
  std::string outcome;
};

void PrintTo(const DeclarationsCase& c, std::ostream* os) { *os << c.name; }

class ConstraintDeclarationsJsonTest : public ::testing::TestWithParam<DeclarationsCase> {};

TEST_P(ConstraintDeclarationsJsonTest, ReadsAndWritesBackOrRefuses) {
  auto declarations = read_declarations(GetParam().text);
  EXPECT_EQ(declarations ? declarations_tree(*declarations) : declarations.error().text(), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ConstraintDeclarationsJsonTest,
    ::testing::Values(
        DeclarationsCase{"nothing_declared", "{}",
                         R"({"composite_index_keys":[],"property_index_keys":[],"range_index_keys":[]})"},
        DeclarationsCase{"node_constraint_has_no_entity",
                         R"({"constraint_names":{"c":{"kind":"Unique","node_type":"T","properties":["a"]},"r":{"kind":"NotNull","entity":"Relationship","node_type":"R","properties":[]}}})",
                         R"({"composite_index_keys":[],"constraint_names":{"c":{"kind":"Unique","node_type":"T","properties":["a"]},"r":{"entity":"Relationship","kind":"NotNull","node_type":"R","properties":[]}},"property_index_keys":[],"range_index_keys":[]})"},
        DeclarationsCase{"repeated_name_keeps_later",
                         R"({"constraint_names":{"c":{"kind":"Unique","node_type":"T","properties":[]},"c":{"kind":"NodeKey","node_type":"U","properties":[]}}})",
                         R"({"composite_index_keys":[],"constraint_names":{"c":{"kind":"NodeKey","node_type":"U","properties":[]}},"property_index_keys":[],"range_index_keys":[]})"},
        DeclarationsCase{"named_constraint_array_of_only_kind", R"({"constraint_names":{"c":["Unique"]}})",
                         "invalid length 2, expected struct NamedConstraint with 4 elements at line 1 column 35"},
        DeclarationsCase{"not_null_pairs_sorted_once",
                         R"({"ddl_not_null_constraints":[["T","b"],["T","a"],["T","b"]]})",
                         R"({"composite_index_keys":[],"ddl_not_null_constraints":[["T","a"],["T","b"]],"property_index_keys":[],"range_index_keys":[]})"},
        DeclarationsCase{"unique_lists_prefix_sorts_first",
                         R"({"ddl_unique_constraints":[["T",["b"]],["T",["a","b"]],["T",["a"]]]})",
                         R"({"composite_index_keys":[],"ddl_unique_constraints":[["T",["a"]],["T",["a","b"]],["T",["b"]]],"property_index_keys":[],"range_index_keys":[]})"},
        DeclarationsCase{"date_time_is_no_property_type",
                         R"({"ddl_property_type_constraints":{"T":{"p":"DateTime"}}})",
                         "unknown variant `DateTime`, expected one of `Boolean`, `String`, `Integer`, `Float`, `Date`, "
                         "`LocalDateTime`, `Duration`, `Point`, `LocalTime`, `ZonedTime`, `ZonedDateTime` at line 1 "
                         "column 53"},
        DeclarationsCase{"local_date_time_property_type",
                         R"({"ddl_property_type_constraints":{"T":{"p":"LocalDateTime"}}})",
                         R"({"composite_index_keys":[],"ddl_property_type_constraints":{"T":{"p":"LocalDateTime"}},"property_index_keys":[],"range_index_keys":[]})"},
        DeclarationsCase{"property_type_map_null", R"({"ddl_property_type_constraints":null})",
                         "invalid type: null, expected a map at line 1 column 37"},
        DeclarationsCase{"pair_of_one", R"({"property_index_keys":[["T"]]})",
                         "invalid length 1, expected a tuple of size 2 at line 1 column 29"}),
    [](const ::testing::TestParamInfo<DeclarationsCase>& info) { return info.param.name; });

TEST(ConstraintDeclarationsJson, PrettyFormWritesOnlyTheIndexKeyListsWhenEmpty) {
  JsonWriter writer(JsonLayout::Compact);
  writer.begin_object();
  json_pretty_fields_constraint_declarations(writer, ConstraintDeclarations{});
  writer.end_object();
  EXPECT_EQ(writer.text(), R"({"property_index_keys":[],"composite_index_keys":[],"range_index_keys":[]})");
}

}  // namespace
}  // namespace tessel::graph::schema
