/*
 * Checks the audit that compares a graph's existing data with its declared constraints. Each test
 * builds the data, declares constraints, runs audit_graph_constraints once and examines the two
 * parts of its result: groups of nodes that share the values of a unique key, and violations of
 * required or typed properties. Uniqueness is declared through several different places, which
 * must all lead to the same grouping. Expected groups and violations are compared as sets, so the
 * order in which the audit visits nodes and edges doesn't matter.
 */
#include "graph/dir_graph/constraint_audit.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph_builder.hpp"
#include "support/graph_fixture.hpp"

using tessel::graph::dir_graph::DirGraphBuilder;

namespace tessel::graph::schema {
namespace {

using datatypes::Value;
using dir_graph::testing::add_node;
using ::tessel::testing::GraphFixture;

// Carries the entity kind beside the number, because nodes and relationships are numbered
// separately and the same number can occur in both.
EntityRef node_ref(std::uint64_t n) { return EntityRef{n, kEntityNode}; }

// Items 0 and 1 share code "a" and id 7; item 2 has code "b" and id 8; item 3 holds code Null and no id.
DirGraph shared_code_graph() {
  DirGraph graph = DirGraph::new_empty();
  // The order of these calls fixes the node numbers 0 to 3 that the tests pass to node_ref.
  add_node(graph, "Item", Value::int64(7), Value::string("one"), {{"code", Value::string("a")}, {"site", Value::int64(1)}});
  add_node(graph, "Item", Value::int64(7), Value::string("two"), {{"code", Value::string("a")}, {"site", Value::int64(1)}});
  add_node(graph, "Item", Value::int64(8), Value::string("three"), {{"code", Value::string("b")}, {"site", Value::int64(1)}});
  // Null in both id and code lets one expectation serve the cases keyed on either. The site is 1
  // on all four nodes, so a key that adds site still groups them exactly as code alone does.
  add_node(graph, "Item", Value::null(), Value::string("four"), {{"code", Value::null()}, {"site", Value::int64(1)}});
  return graph;
}

struct UniqueCase {
  std::string name;
  // Runs after the nodes exist, duplicates included, so each case must record its declaration
  // without the data being turned down.
  std::function<void(DirGraph&)> declare;
  // Listed in the order of the declaration, with the values in matching positions: {"site",
  // "code"} goes with {1, "a"}.
  std::vector<std::string> properties;
  std::vector<Value> values;
};

void PrintTo(const UniqueCase& c, std::ostream* os) { *os << c.name; }

class AuditUniqueness : public ::testing::TestWithParam<UniqueCase> {};

TEST_P(AuditUniqueness, GroupsNodesByTheirTupleAndLeavesNullOut) {
  DirGraph graph = shared_code_graph();
  GetParam().declare(graph);
  auto audit = audit_graph_constraints(graph);
  ASSERT_TRUE(audit.has_value()) << audit.error();
  const auto group = audit->unique_groups.find(UniqueGroupKey{"Item", GetParam().properties, GetParam().values});
  // Has to stop the test here, since the next line dereferences the iterator.
  ASSERT_NE(group, audit->unique_groups.end());
  EXPECT_EQ(group->second, (std::set<EntityRef>{node_ref(0), node_ref(1)}));
  // Node 3 lacks a value (Null) and so belongs to no group; node 2 has a group of its own.
  std::set<EntityRef> grouped;
  // Node 2 is expected although it shares its value with no other node. Groups of one are kept, so
  // an entry in unique_groups doesn't by itself mean a duplicate; the number of members does.
  for (const auto& [key, members] : audit->unique_groups) grouped.insert(members.begin(), members.end());
  EXPECT_EQ(grouped, (std::set<EntityRef>{node_ref(0), node_ref(1), node_ref(2)}));
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, AuditUniqueness,
    ::testing::Values(
        UniqueCase{"DdlUnique",
                   [](DirGraph& g) {
                     dir_graph::graph_catalogue_for_write(g).declare_unique_constraint(CompositeIndexKey{"Item", {"code"}});
                   },
                   {"code"},
                   {Value::string("a")}},
        UniqueCase{
            "DeclaredKeyWhileBuildsAreDeferred",
            [](DirGraph& g) {
              // The key is only put on the list and index builds are deferred, so the groups have
              // to be worked out from the nodes' values.
              DirGraphBuilder::catalog(g).unique_constraint_keys.push_back(CompositeIndexKey{"Item", {"code", "site"}});
              DirGraphBuilder::indexes(g).defer_index_builds = true;
            },
            {"code", "site"},
            {Value::string("a"), Value::int64(1)}},
        UniqueCase{"InstalledUniqueIndex",
                   [](DirGraph& g) {
                     // The index is installed empty. Its key alone acts as the declaration, and
                     // the expected group of nodes 0 and 1 can't have been read from its contents.
                     DirGraphBuilder::indexes(g).unique_indices[CompositeIndexKey{"Item", {"site", "code"}}] = {};
                   },
                   {"site", "code"},
                   {Value::int64(1), Value::string("a")}},
        UniqueCase{"SchemaUniqueList",
                   [](DirGraph& g) {
                     DirGraphBuilder::catalog(g).schema_definition.emplace().node_schemas["Item"].unique = {{"code"}};
                   },
                   {"code"},
                   {Value::string("a")}},
        UniqueCase{"SchemaPrimaryKeyId",
                   [](DirGraph& g) {
                     // The key names the node's id, which is held apart from the stored
                     // properties. Nodes 0 and 1 share id 7, and node 3 has a Null id and drops
                     // out.
                     DirGraphBuilder::catalog(g).schema_definition.emplace().node_schemas["Item"].primary_key = "id";
                   },
                   {"id"},
                   {Value::int64(7)}}),
    [](const ::testing::TestParamInfo<UniqueCase>& info) { return info.param.name; });

TEST(AuditUniqueness, ATitleAliasReadsTheTitleInsteadOfTheStoredProperty) {
  DirGraph graph = shared_code_graph();
  // From here on code stands for the title of an Item, although each node also stores a property
  // of that name.
  graph_record_identity_aliases(graph, "Item", "id", "code", true);
  dir_graph::graph_catalogue_for_write(graph).declare_unique_constraint(CompositeIndexKey{"Item", {"code"}});
  auto audit = audit_graph_constraints(graph);
  ASSERT_TRUE(audit.has_value());
  // The titles one, two, three and four are all different, which gives four groups of one. Reading
  // the stored codes would give two groups, {0, 1} and {2}, with node 3 left out for its Null.
  ASSERT_EQ(audit->unique_groups.size(), 4U);
  for (const auto& [key, members] : audit->unique_groups) EXPECT_EQ(members.size(), 1U);
  EXPECT_TRUE(audit->unique_groups.contains(UniqueGroupKey{"Item", {"code"}, {Value::string("one")}}));
}

TEST(AuditRequired, TypeCountsAsPresentAndProvisionalNodesAreExempt) {
  GraphFixture f;
  f.node("Item", Value::int64(1), {{"owner", Value::string("x")}}, Value::string("has"));
  f.node("Item", Value::int64(2), {{"owner", Value::null()}}, Value::string("null owner"));
  // This node has no owner, yet it is missing from the expected violations because its flag is the
  // boolean true.
  f.node("Item", Value::int64(3), {{"_provisional", Value::boolean(true)}}, Value::string("placeholder"));
  // The text "true" is not the boolean, so this node is not exempt and its missing owner is
  // reported.
  f.node("Item", Value::int64(4), {{"_provisional", Value::string("true")}}, Value::string("text flag"));
  // None of the nodes stores a property called type; the requirement is met by the node type
  // itself, so it adds no violation.
  f.not_null("Item", "owner").not_null("Item", "type");
  auto audit = audit_graph_constraints(f.graph());
  ASSERT_TRUE(audit.has_value());
  // Node 1 stores owner as Null and node 3 doesn't store it at all. Both count as missing and are
  // reported alike, with Null as the value.
  const std::set<AuditedViolation> expected{
      AuditedViolation{"Item", "owner", node_ref(1), Value::null(), ConstraintEntity::Node, std::nullopt},
      AuditedViolation{"Item", "owner", node_ref(3), Value::null(), ConstraintEntity::Node, std::nullopt},
  };
  EXPECT_EQ(audit->violations, expected);
}

TEST(AuditRequired, SchemaRequiredFieldsAndPrimaryKeyOfNodesAndRequiredPropertiesOfRelationships) {
  GraphFixture f;
  const NodeIndex a = f.node("Item", Value::int64(1), {{"sku", Value::string("s")}}, Value::string("a"));
  const NodeIndex b = f.node("Item", Value::int64(2), {}, Value::string("b"));
  // A schema definition has no write of its own short of the schema statement, which checks the data first.
  SchemaDefinition& schema = DirGraphBuilder::catalog(f.graph()).schema_definition.emplace();
  schema.node_schemas["Item"].required_fields = {"sku"};
  // Neither node stores code, so being named as primary key is enough to make it required and both
  // nodes are reported.
  schema.node_schemas["Item"].primary_key = "code";
  schema.connection_schemas["USES"].required_properties = {"since"};
  f.edge(a, b, "USES", {{"since", Value::int64(2020)}});
  // The edge number is kept because the violation refers to the relationship itself. A property
  // stored as Null counts as missing here too.
  const auto bare = f.edge(b, a, "USES", {{"since", Value::null()}});
  auto audit = audit_graph_constraints(f.graph());
  ASSERT_TRUE(audit.has_value());
  const std::set<AuditedViolation> expected{
      AuditedViolation{"Item", "code", node_ref(a), Value::null(), ConstraintEntity::Node, std::nullopt},
      AuditedViolation{"Item", "code", node_ref(b), Value::null(), ConstraintEntity::Node, std::nullopt},
      AuditedViolation{"Item", "sku", node_ref(b), Value::null(), ConstraintEntity::Node, std::nullopt},
      AuditedViolation{"USES", "since", EntityRef{bare, kEntityRelationship}, Value::null(),
                       ConstraintEntity::Relationship, std::nullopt},
  };
  EXPECT_EQ(audit->violations, expected);
}

TEST(AuditPropertyTypes, OnlyValuesOfAnotherKindBreakTheDeclaredType) {
  GraphFixture f;
  const NodeIndex a = f.node("Item", Value::int64(1), {{"size", Value::int64(3)}}, Value::string("a"));
  // A unique id is accepted where an Integer is declared, so this node is not expected below,
  // while the float 2.5 on the next one is.
  const NodeIndex b = f.node("Item", Value::int64(2), {{"size", Value::unique_id(4)}}, Value::string("b"));
  const NodeIndex c = f.node("Item", Value::int64(3), {{"size", Value::float64(2.5)}}, Value::string("c"));
  // A Null value, like the absent one on the following node, breaks no declared type; whether a
  // value must be there is a separate constraint.
  f.node("Item", Value::int64(4), {{"size", Value::null()}}, Value::string("d"));
  f.node("Item", Value::int64(5), {}, Value::string("e"));
  f.property_type("Item", "size", PropertyType::Integer).rel_property_type("USES", "weight", PropertyType::Float);
  f.edge(a, b, "USES", {{"weight", Value::float64(0.5)}});
  const auto wrong = f.edge(b, a, "USES", {{"weight", Value::string("heavy")}});
  // The type of weight is declared for USES only, so the same property name holding text on
  // another relationship type is left alone.
  f.edge(b, c, "OTHER", {{"weight", Value::string("not declared here")}});
  auto audit = audit_graph_constraints(f.graph());
  ASSERT_TRUE(audit.has_value());
  // A type violation carries the offending value and the declared type, whereas a missing required
  // property is reported with Null and no type.
  const std::set<AuditedViolation> expected{
      AuditedViolation{"Item", "size", node_ref(c), Value::float64(2.5), ConstraintEntity::Node, PropertyType::Integer},
      AuditedViolation{"USES", "weight", EntityRef{wrong, kEntityRelationship}, Value::string("heavy"),
                       ConstraintEntity::Relationship, PropertyType::Float},
  };
  EXPECT_EQ(audit->violations, expected);
}

TEST(ConstraintAudit, GraphWithoutDeclarationsHasNothingToReport) {
  // This data does hold duplicate codes and ids, so the empty result shows that groups are formed
  // for declared keys only.
  DirGraph graph = shared_code_graph();
  auto audit = audit_graph_constraints(graph);
  ASSERT_TRUE(audit.has_value());
  EXPECT_TRUE(audit->unique_groups.empty());
  EXPECT_TRUE(audit->violations.empty());
}

}  // namespace
}  // namespace tessel::graph::schema
