/*
 * Exercises define_schema, which checks a schema, stores it with the property shapes and unique
 * indexes it implies, and on failure leaves the graph as it was. Its last argument chooses between
 * replacing the stored schema (true) and merging into it (false). The tests build schemas with
 * small helpers, mostly apply them to a graph of two Item nodes, and read the catalogue, indexes
 * and session through DirGraphBuilder. Constraints declared apart from the schema are shown to
 * outlive a replacement.
 */
#include "graph/dir_graph/define_schema.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph_builder.hpp"

using tessel::graph::dir_graph::DirGraphBuilder;

namespace tessel::graph::schema {
namespace {

using datatypes::Value;
using dir_graph::testing::add_node;

// With its defaults this gives a definition without types or keys, which the merge test uses to
// clear what a type had declared before.
NodeSchemaDefinition node_schema(std::map<std::string, std::string, std::less<>> field_types = {},
                                 std::optional<std::string> primary_key = std::nullopt,
                                 std::optional<std::vector<std::vector<std::string>>> unique = std::nullopt) {
  NodeSchemaDefinition node;
  node.field_types = std::move(field_types);
  node.primary_key = std::move(primary_key);
  node.unique = std::move(unique);
  return node;
}

SchemaDefinition schema_of(std::string type, NodeSchemaDefinition node) {
  SchemaDefinition schema;
  schema.node_schemas.emplace(std::move(type), std::move(node));
  return schema;
}

// Collects the keys of the unique indexes, sorted so that comparisons do not depend on the order
// in which the container yields them.
std::vector<CompositeIndexKey> installed_keys(const DirGraph& graph) {
  std::vector<CompositeIndexKey> keys;
  for (const auto& [key, index] : DirGraphBuilder::indexes(graph).unique_indices) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Two Item nodes sharing the value of "site"; each with its own "code".
DirGraph item_graph() {
  DirGraph graph = DirGraph::new_empty();
  add_node(graph, "Item", Value::int64(1), Value::null(), {{"code", Value::string("a")}, {"site", Value::string("s")}});
  add_node(graph, "Item", Value::int64(2), Value::null(), {{"code", Value::string("b")}, {"site", Value::string("s")}});
  return graph;
}

struct RefusalCase {
  std::string name;
  SchemaDefinition schema;
  std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class DefineSchemaRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DefineSchemaRefusalTest, RefusesBeforeChangingAnything) {
  DirGraph graph = item_graph();
  // Taken after the nodes are added, so an equal value at the end shows that the refused call did
  // not raise the counter.
  const std::uint64_t generation = DirGraphBuilder::session(graph).generation;
  auto result = define_schema(graph, GetParam().schema, true);
  ASSERT_FALSE(result.has_value());
  // The refusal's own text, inside an Argument error (provenance keys) or a Schema error (shapes).
  const auto* argument = result.error().get_if<error::variant::Argument>();
  const auto* schema = result.error().get_if<error::variant::Schema>();
  // One of the two must be set before the next line, which dereferences schema whenever argument
  // is null.
  ASSERT_TRUE(argument != nullptr || schema != nullptr);
  EXPECT_EQ(argument != nullptr ? argument->text : schema->message, GetParam().message);
  EXPECT_FALSE(DirGraphBuilder::catalog(graph).schema_definition.has_value());
  EXPECT_TRUE(DirGraphBuilder::catalog(graph).property_shapes.empty());
  EXPECT_EQ(DirGraphBuilder::session(graph).generation, generation);
}

// Puts a provenance key in three places, with B inserted before A, to show which one is reported.
// The expected message names updated_at on A, so the order of type names decides and not the order
// of insertion.
SchemaDefinition two_types_with_provenance() {
  SchemaDefinition schema = schema_of("B", node_schema({{"git_sha", "string"}}));
  NodeSchemaDefinition a;
  a.required_fields = {"updated_at"};
  schema.node_schemas.emplace("A", a);
  ConnectionSchemaDefinition c;
  c.required_properties = {"modified_by"};
  schema.connection_schemas.emplace("C", c);
  return schema;
}

// Here the key appears only among the property types, so giving a provenance key a type counts as
// constraining it, just as requiring it does.
SchemaDefinition connection_with_provenance() {
  SchemaDefinition schema;
  ConnectionSchemaDefinition c;
  c.property_types = {{"modified_by", "string"}};
  schema.connection_schemas.emplace("LINKS", c);
  return schema;
}

const std::string kProvenanceTail =
    ": updated_at, git_sha and modified_by are provenance keys the engine owns and stamps on writes to "
    "auto_timestamp types, so they cannot carry a constraint. Constrain a property of your own instead.";

// In the malformed case the outer list is accepted and the unknown name inside it is reported, so
// element types are checked as well.
INSTANTIATE_TEST_SUITE_P(
    Schemas, DefineSchemaRefusalTest,
    ::testing::Values(
        RefusalCase{"provenance_key_first_node_type_by_name", two_types_with_provenance(),
                    "cannot constrain 'updated_at' on node type 'A'" + kProvenanceTail},
        RefusalCase{"provenance_key_on_connection_type", connection_with_provenance(),
                    "cannot constrain 'modified_by' on connection type 'LINKS'" + kProvenanceTail},
        RefusalCase{"malformed_shape", schema_of("Item", node_schema({{"tags", "list<strin>"}})),
                    "define_schema types for Item.tags: property shape: unknown type 'strin' (accepted: string, "
                    "int, float, bool, date, list<...>, map{...})"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(DefineSchema, ProvenanceNamesOutsideConstraintsAreAccepted) {
  DirGraph graph = item_graph();
  NodeSchemaDefinition node;
  // An optional field and a layer name put no constraint on a value, so names that are refused
  // above pass here.
  node.optional_fields = {"updated_at"};
  node.layer = "git_sha";
  EXPECT_TRUE(define_schema(graph, schema_of("Item", node), false).has_value());
}

TEST(DefineSchema, StoresShapesAndIndexesAndRaisesTheCounter) {
  DirGraph graph = item_graph();
  const std::uint64_t generation = DirGraphBuilder::session(graph).generation;
  // Two typed fields leave one stored shape: name has the plain type string and gets none, while
  // tags has a list type and gets one. The primary key code becomes a unique index.
  auto done = define_schema(
      graph, schema_of("Item", node_schema({{"name", "string"}, {"tags", "list<string>"}}, "code")), false);
  ASSERT_TRUE(done.has_value()) << done.error().message();
  // One successful definition counts as one change, although it stores a schema, a shape and an
  // index.
  EXPECT_EQ(DirGraphBuilder::session(graph).generation, generation + 1);
  ASSERT_EQ(DirGraphBuilder::catalog(graph).property_shapes.size(), 1U);
  // Shape keys join type and property with the byte 0x1F. The escape ends before t because t is
  // not a hex digit; a property name beginning with a to f would be read into the escape, so such
  // a literal would have to be split.
  EXPECT_EQ(DirGraphBuilder::catalog(graph).property_shapes.begin()->first, "Item\x1Ftags");
  EXPECT_EQ(installed_keys(graph), (std::vector<CompositeIndexKey>{{"Item", {"code"}}}));
}

// A primary key named id is accepted without installing a unique index, unlike the key on code in
// the test above.
TEST(DefineSchema, PrimaryKeyIdCreatesNoIndex) {
  DirGraph graph = item_graph();
  ASSERT_TRUE(define_schema(graph, schema_of("Item", node_schema({}, "id")), true).has_value());
  EXPECT_TRUE(DirGraphBuilder::indexes(graph).unique_indices.empty());
}

TEST(DefineSchema, FailedKeyRestoresTheGraphExactlyAsItWas) {
  DirGraph graph = item_graph();
  // A first definition succeeds so that there is something to lose: a schema, a shape for tags and
  // a unique key on code.
  ASSERT_TRUE(
      define_schema(graph, schema_of("Item", node_schema({{"tags", "list<int>"}}, "code")), true).has_value());
  // These are copies and not references, because the catalogue itself is what the failing call
  // could change.
  const std::optional<SchemaDefinition> schema_before = DirGraphBuilder::catalog(graph).schema_definition;
  const tables::PropertyShapes shapes_before = DirGraphBuilder::catalog(graph).property_shapes;
  const std::vector<CompositeIndexKey> keys_before = installed_keys(graph);
  const std::uint64_t generation = DirGraphBuilder::session(graph).generation;

  // "site" is shared by both nodes: the key cannot be installed.
  auto refused = define_schema(
      graph, schema_of("Item", node_schema({{"meta", "map{a: int}"}}, std::nullopt, {{{"site"}}})), true);
  ASSERT_FALSE(refused.has_value());
  const auto* failed = refused.error().get_if<error::variant::ConstraintCreationFailed>();
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->kind, "UNIQUE");
  EXPECT_EQ(failed->descriptor, "Item.site");
  EXPECT_EQ(DirGraphBuilder::catalog(graph).schema_definition, schema_before);
  EXPECT_EQ(DirGraphBuilder::catalog(graph).property_shapes, shapes_before);
  EXPECT_EQ(installed_keys(graph), keys_before);
  EXPECT_EQ(DirGraphBuilder::session(graph).generation, generation);
  // The restored key still enforces.
  EXPECT_FALSE(install_unique_index(graph, "Item", std::vector<std::string>{"site"}).has_value());
}

TEST(DefineSchema, EmptyUniqueListFailsEvenOnAnEmptyGraph) {
  DirGraph graph = DirGraph::new_empty();
  // One key that names no property, which differs from an empty list of keys. The graph has no
  // nodes whose values could clash, so the refusal comes from the key itself.
  const std::vector<std::vector<std::string>> empty_key{{}};
  auto refused = define_schema(graph, schema_of("T", node_schema({}, std::nullopt, empty_key)), true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().get_if<error::variant::ConstraintCreationFailed>(), nullptr);
  EXPECT_FALSE(DirGraphBuilder::catalog(graph).schema_definition.has_value());
}

TEST(DefineSchema, MergeKeepsOtherTypesAndReplaceDropsThemWithTheirShapesAndKeys) {
  DirGraph graph = item_graph();
  SchemaDefinition both = schema_of("Item", node_schema({{"tags", "list<int>"}}, "code"));
  both.node_schemas.emplace("B", node_schema({{"xs", "list<str>"}}));
  ASSERT_TRUE(define_schema(graph, both, true).has_value());
  ASSERT_EQ(DirGraphBuilder::catalog(graph).property_shapes.size(), 2U);

  // Merging works by whole types: B is replaced by an empty definition and loses its shape for xs,
  // while Item is not named and keeps its own. Two shapes become one.
  ASSERT_TRUE(define_schema(graph, schema_of("B", node_schema()), false).has_value());
  EXPECT_TRUE(DirGraphBuilder::catalog(graph).schema_definition->node_schemas.contains("Item"));
  EXPECT_EQ(DirGraphBuilder::catalog(graph).property_shapes.size(), 1U);
  EXPECT_TRUE(DirGraphBuilder::catalog(graph).property_shapes.contains("Item\x1Ftags"));

  // The key on Item.code now has two claims, the schema's primary key and this constraint. The
  // replacement below ends the first claim, and the index has to stay for the second.
  dir_graph::graph_catalogue_for_write(graph).declare_unique_constraint(CompositeIndexKey{"Item", {"code"}});
  ASSERT_TRUE(define_schema(graph, schema_of("B", node_schema()), true).has_value());
  EXPECT_FALSE(DirGraphBuilder::catalog(graph).schema_definition->node_schemas.contains("Item"));
  EXPECT_TRUE(DirGraphBuilder::catalog(graph).property_shapes.empty());
  // The DDL UNIQUE constraint keeps its index through the replacement.
  EXPECT_EQ(installed_keys(graph), (std::vector<CompositeIndexKey>{{"Item", {"code"}}}));
}

TEST(DefineSchema, DdlNotNullSurvivesAReplacingSchema) {
  DirGraph graph = item_graph();
  // C occurs neither in the graph nor in the new schema, so the entry read below can come only
  // from this constraint.
  dir_graph::graph_catalogue_for_write(graph).declare_not_null_constraint("C", "x");
  ASSERT_TRUE(define_schema(graph, schema_of("Item", node_schema()), true).has_value());
  const auto& c = DirGraphBuilder::catalog(graph).schema_definition->node_schemas.at("C");
  NodeSchemaDefinition expected;
  expected.required_fields = {"x"};
  EXPECT_EQ(c, expected);
}

TEST(DefineSchema, CollidingKeyNameIsRefusedAndRolledBack) {
  // Two names with one FNV-1a key: the key must not be built over the other property.
  constexpr std::string_view kCollidingA = "c9827V4Qv4J";
  constexpr std::string_view kCollidingB = "-q__02FKfQH";
  DirGraph graph = DirGraph::new_empty();
  // Adding the node makes the first name known, so the second is the newcomer and is the one
  // reported as conflicting.
  add_node(graph, "Item", Value::int64(1), Value::null(), {{std::string(kCollidingA), Value::int64(5)}});
  auto refused = define_schema(graph, schema_of("Item", node_schema({}, std::string(kCollidingB))), true);
  ASSERT_FALSE(refused.has_value());
  const auto* collision = refused.error().get_if<error::variant::InternerCollision>();
  ASSERT_NE(collision, nullptr);
  EXPECT_EQ(collision->collision.conflicting, kCollidingB);
  EXPECT_FALSE(DirGraphBuilder::catalog(graph).schema_definition.has_value());
  EXPECT_TRUE(DirGraphBuilder::indexes(graph).unique_indices.empty());
}

TEST(SchemaKeys, SortedWithoutRepeatsAndInDeclaredOrder) {
  // code is both primary key and unique key, yet appears once in the result. Keys are sorted
  // against each other, b before code, but the properties inside a key keep their order, so b, a
  // does not become a, b.
  SchemaDefinition schema = schema_of("T", node_schema({}, "code", {{{"b", "a"}, {"code"}}}));
  EXPECT_EQ(schema_key_declarations(schema),
            (std::vector<CompositeIndexKey>{{"T", {"b", "a"}}, {"T", {"code"}}}));
  // Having no schema is valid input and gives an empty list.
  EXPECT_TRUE(schema_key_declarations(std::nullopt).empty());
}

}  // namespace
}  // namespace tessel::graph::schema
