/*
 * Checks the constraint rules for property writes on nodes, from declaring a constraint to
 * refusing a write, dropping the constraint and rolling back index changes. Most tests build a
 * small graph, declare constraints through the helpers below and call node_property_write_check.
 * That call gives back either a refusal or the unique key entries to remove and add; the caller
 * then writes the value and passes the entries to move_unique_keys. Further tests cover index
 * building, schema declarations, type scans and property names that share one interned key.
 */
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/write_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "graph/dir_graph/change_records.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph_builder.hpp"

using tessel::graph::dir_graph::DirGraphBuilder;

namespace tessel::graph::schema {
namespace {

using datatypes::Value;
using dir_graph::testing::add_node;
using dir_graph::testing::set_property;

// Two property names with one FNV-1a key.
constexpr std::string_view kCollidingA = "c9827V4Qv4J";
constexpr std::string_view kCollidingB = "-q__02FKfQH";

// Item nodes 0 ("a", price 1.5), 1 ("b"), 2 (no code, provisional).
DirGraph item_graph() {
  // Nodes are numbered in the order they are added, and the tests address them by these numbers.
  // Adding a node in front would shift the cases below.
  DirGraph graph = DirGraph::new_empty();
  add_node(graph, "Item", Value::int64(1), Value::string("one"), {{"code", Value::string("a")}, {"price", Value::float64(1.5)}});
  add_node(graph, "Item", Value::int64(2), Value::string("two"), {{"code", Value::string("b")}});
  add_node(graph, "Item", Value::int64(3), Value::string("three"), {{"_provisional", Value::boolean(true)}});
  return graph;
}

void declare_type(DirGraph& graph, const std::string& property, PropertyType type) {
  dir_graph::graph_catalogue_for_write(graph).declare_property_type_constraint("Item", property, type);
}

// Makes both records of the rule: the declaration in the catalogue and the required field in the
// schema. The write check works from the required fields, so the catalogue entry alone would not
// make it refuse a missing value.
void declare_not_null(DirGraph& graph, const std::string& property) {
  dir_graph::graph_catalogue_for_write(graph).declare_not_null_constraint("Item", property);
  declare_schema_required(graph, "Item", property);
}

void declare_unique(DirGraph& graph, const std::vector<std::string>& properties) {
  // The index comes first because installing it fails when the data already holds duplicates; the
  // constraint is then not declared. ASSERT leaves just this helper, not the calling test.
  ASSERT_TRUE(install_unique_index(graph, "Item", properties).has_value());
  dir_graph::graph_catalogue_for_write(graph).declare_unique_constraint(CompositeIndexKey{"Item", properties});
}

void declare_primary_key(DirGraph& graph, const std::string& property) {
  // emplace() replaces a schema that is already there, along with its required fields. Call this
  // before declare_not_null or declare_schema_required when a test needs both.
  DirGraphBuilder::catalog(graph).schema_definition.emplace().node_schemas["Item"].primary_key = property;
}

struct WriteCase {
  std::string name;
  // Runs on a fresh item_graph() before the check, so declarations do not carry over from one case
  // to the next.
  std::function<void(DirGraph&)> declare;
  NodeIndex node = 0;
  std::string property;
  // std::nullopt removes the property, while Value::null() writes a null. On a required field both
  // are refused with the same message.
  std::optional<Value> value;
  std::string outcome;  // "ok" or the refusal message
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class NodeWriteCheckTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(NodeWriteCheckTest, RefusesWhatBreaksADeclarationAndRecordsIt) {
  const WriteCase& c = GetParam();
  DirGraph graph = item_graph();
  c.declare(graph);
  auto checked = node_property_write_check(graph, "Item", c.node, c.property, c.value);
  if (c.outcome == "ok") {
    ASSERT_TRUE(checked.has_value()) << checked.error().message();
    // An accepted write must also leave the graph's violation slot empty.
    EXPECT_FALSE(dir_graph::graph_last_violation_slot(graph).has_value());
    return;
  }
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message(), c.outcome);
  // A refusal is reported twice, as the returned error and in the graph's last violation slot, and
  // both must carry the same message. This assertion also guards the dereference below.
  ASSERT_TRUE(dir_graph::graph_last_violation_slot(graph).has_value());
  EXPECT_EQ(dir_graph::graph_last_violation_slot(graph)->message, c.outcome);
}

// A std::string rather than a literal, so that the long message literals around it can be joined
// with +.
const std::string kDash = " \u2014 ";

// Types are matched by kind: FLOAT refuses the integer 2 instead of widening it, a unique id
// counts as INTEGER, and null passes. Required fields are checked for the whole node, not just the
// property written, so node 2 may take a price without a code because it is provisional. A
// required "type" does not count as missing although item_graph() sets none. Writing "a" again on
// node 0 passes since node 0 already owns that key, while node 1 is refused.
INSTANTIATE_TEST_SUITE_P(
    Declarations, NodeWriteCheckTest,
    ::testing::Values(
        WriteCase{"type_float_refuses_integer", [](DirGraph& g) { declare_type(g, "price", PropertyType::Float); }, 0,
                  "price", Value::int64(2),
                  "a node with label 'Item' must have a value of type FLOAT for the property 'price', but the write "
                  "supplies INTEGER" + kDash + "the PROPERTY TYPE constraint on Item.price rejects it. Supply a value "
                  "of type FLOAT, or drop the constraint."},
        WriteCase{"type_float_accepts_float", [](DirGraph& g) { declare_type(g, "price", PropertyType::Float); }, 0,
                  "price", Value::float64(2), "ok"},
        WriteCase{"type_accepts_null", [](DirGraph& g) { declare_type(g, "price", PropertyType::Float); }, 0, "price",
                  Value::null(), "ok"},
        WriteCase{"integer_accepts_node_id_value", [](DirGraph& g) { declare_type(g, "n", PropertyType::Integer); }, 0,
                  "n", Value::unique_id(4), "ok"},
        WriteCase{"remove_required_field", [](DirGraph& g) { declare_not_null(g, "code"); }, 0, "code", std::nullopt,
                  "a node with label 'Item' must have the property 'code'" + kDash + "the NOT NULL constraint on "
                  "Item.code rejects the write. Supply a non-null 'code', or drop the requirement from the node "
                  "type's schema."},
        WriteCase{"null_on_required_field", [](DirGraph& g) { declare_not_null(g, "code"); }, 1, "code", Value::null(),
                  "a node with label 'Item' must have the property 'code'" + kDash + "the NOT NULL constraint on "
                  "Item.code rejects the write. Supply a non-null 'code', or drop the requirement from the node "
                  "type's schema."},
        WriteCase{"remove_primary_key", [](DirGraph& g) { declare_primary_key(g, "code"); }, 0, "code", std::nullopt,
                  "a node with label 'Item' must have the property 'code'" + kDash + "the NODE KEY constraint on "
                  "Item.code rejects the write. Supply a non-null 'code', or drop the requirement from the node "
                  "type's schema."},
        WriteCase{"provisional_node_exempt", [](DirGraph& g) { declare_not_null(g, "code"); }, 2, "price",
                  Value::float64(1), "ok"},
        WriteCase{"required_type_never_missing", [](DirGraph& g) { declare_not_null(g, "type"); }, 0, "price",
                  Value::float64(1), "ok"},
        WriteCase{"unique_own_value_again", [](DirGraph& g) { declare_unique(g, {"code"}); }, 0, "code",
                  Value::string("a"), "ok"},
        WriteCase{"unique_value_of_another_node", [](DirGraph& g) { declare_unique(g, {"code"}); }, 1, "code",
                  Value::string("a"),
                  "a node with label 'Item' and property 'code' = 'a' already exists" + kDash + "the UNIQUE "
                  "constraint on Item.code rejects the duplicate. Use MERGE to upsert an existing node instead of "
                  "CREATE."},
        WriteCase{"unique_value_another_node_lacks", [](DirGraph& g) { declare_unique(g, {"code"}); }, 1, "code",
                  Value::string("c"), "ok"},
        WriteCase{"unique_key_reported_as_node_key",
                  [](DirGraph& g) {
                    // The required field turns the unique key on "code" into a node key, so the
                    // refusal names NODE KEY instead of UNIQUE.
                    declare_not_null(g, "code");
                    declare_unique(g, {"code"});
                  },
                  1, "code", Value::string("a"),
                  "a node with label 'Item' and property 'code' = 'a' already exists" + kDash + "the NODE KEY "
                  "constraint on Item.code rejects the duplicate. Use MERGE to upsert an existing node instead of "
                  "CREATE."},
        WriteCase{"nothing_declared", [](DirGraph&) {}, 0, "code", std::nullopt, "ok"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(NodeWriteCheck, RefusalConvertsIntoTheStructuredEngineError) {
  DirGraph graph = item_graph();
  declare_not_null(graph, "code");
  auto checked = node_property_write_check(graph, "Item", 0, "code", std::nullopt);
  ASSERT_FALSE(checked.has_value());
  // The conversion consumes the refusal, hence the move; checked.error() must not be read
  // afterwards.
  const error::EngineError converted = std::move(checked.error()).into_engine_error();
  const auto* violation = converted.get_if<error::variant::ConstraintViolation>();
  // get_if gives a null pointer when the error holds another variant, so this must pass before the
  // fields are read.
  ASSERT_NE(violation, nullptr);
  EXPECT_EQ(violation->kind, "NOT NULL");
  EXPECT_EQ(violation->descriptor, "Item.code");
}

TEST(NodeWriteCheck, EntriesMoveWithTheWriteAndFreeTheOldValue) {
  DirGraph graph = item_graph();
  declare_unique(graph, {"code"});
  auto moved = node_property_write_check(graph, "Item", 0, "code", Value::string("z"));
  ASSERT_TRUE(moved.has_value());
  // Node 0 held "a" and is to hold "z", so one entry leaves the index and one enters it.
  ASSERT_EQ(moved->old_entries.size(), 1U);
  ASSERT_EQ(moved->new_entries.size(), 1U);
  // The check has approved the change but not made it. The value is stored here, and the next call
  // moves node 0 from the old key to the new one using the entries the check returned.
  set_property(graph, 0, "code", Value::string("z"));
  move_unique_keys(graph, moved->old_entries, moved->new_entries, 0);
  // "a" is free now, "z" belongs to node 0.
  EXPECT_TRUE(node_property_write_check(graph, "Item", 1, "code", Value::string("a")).has_value());
  // Refused because "z" now belongs to node 0 and the writer is node 1.
  EXPECT_FALSE(node_property_write_check(graph, "Item", 1, "code", Value::string("z")).has_value());
}

TEST(NodeWriteCheck, RollbackGivesEveryUniqueKeyBackToItsOwner) {
  dir_graph::SharedGraph shared = dir_graph::testing::shared(item_graph());
  DirGraph& graph = *shared;
  declare_unique(graph, {"code"});
  // Taken by value, not by reference: the index is changed in place below, and a reference would
  // compare it with itself.
  const UniqueValueIndex before = DirGraphBuilder::indexes(graph).unique_indices.begin()->second;
  // Recording has to start before the first index change, since the rollback works from these
  // records.
  dir_graph::testing::attach_change_records(graph);
  const std::vector<UniqueKeyEntry> a{{"Item", {"code"}, {Value::string("a")}}};
  const std::vector<UniqueKeyEntry> b{{"Item", {"code"}, {Value::string("b")}}};
  const std::vector<UniqueKeyEntry> z{{"Item", {"code"}, {Value::string("z")}}};
  move_unique_keys(graph, a, z, 0);       // node 0 moves from "a" to a new key
  unique_indexes_register_node(graph, b, 2);  // node 2 takes "b" over from node 1
  // Now neither "a" nor "z" is in the index and "b" belongs to node 2. The rollback has to undo
  // three steps to give "a" back to node 0 and "b" to node 1.
  unique_indexes_unregister_node(graph, z, 0);
  // Proves that the steps above did change the index; without this the comparison after the
  // rollback could pass for no reason.
  ASSERT_NE(DirGraphBuilder::indexes(graph).unique_indices.begin()->second, before);
  dir_graph::rollback_change_records(graph);
  EXPECT_EQ(DirGraphBuilder::indexes(graph).unique_indices.begin()->second, before);
}

TEST(NodeWriteCheck, DroppingEachDeclarationLiftsItsRefusal) {
  DirGraph graph = item_graph();
  declare_type(graph, "price", PropertyType::Float);
  declare_not_null(graph, "code");
  declare_unique(graph, {"code"});
  // The three refusals are asserted first, so that a later success can be put down to the dropped
  // declaration and not to a rule that was not in force.
  ASSERT_FALSE(node_property_write_check(graph, "Item", 0, "price", Value::int64(1)).has_value());
  ASSERT_FALSE(node_property_write_check(graph, "Item", 0, "code", std::nullopt).has_value());
  ASSERT_FALSE(node_property_write_check(graph, "Item", 1, "code", Value::string("a")).has_value());

  // Clears the type declarations straight in the catalogue, while the other two rules are lifted
  // through their drop functions.
  DirGraphBuilder::catalog(graph).ddl_property_type_constraints.clear();
  EXPECT_TRUE(node_property_write_check(graph, "Item", 0, "price", Value::int64(1)).has_value());
  EXPECT_TRUE(drop_not_null(graph, "Item", "code"));
  // The unique constraint on "code" is still declared here, yet the removal passes: uniqueness
  // alone does not require a value.
  EXPECT_TRUE(node_property_write_check(graph, "Item", 0, "code", std::nullopt).has_value());
  EXPECT_TRUE(drop_unique_key(graph, "Item", std::vector<std::string>{"code"}));
  // Dropping the unique key must take its catalogue declaration along, not just the index.
  EXPECT_TRUE(DirGraphBuilder::catalog(graph).ddl_unique_constraints.empty());
  EXPECT_TRUE(node_property_write_check(graph, "Item", 1, "code", Value::string("a")).has_value());
}

// Nodes 0 and 1 hold the integer 1 and the float 1.0, which are different keys, so the declaration
// succeeds. Node 3 has no value yet, and giving it NaN is refused because node 2 already holds
// NaN: index keys treat NaN values as equal, unlike the float comparison of the language.
TEST(UniqueIndex, IntegerAndFloatDifferButNaNsMatch) {
  DirGraph graph = DirGraph::new_empty();
  add_node(graph, "Item", Value::int64(1), Value::null(), {{"v", Value::int64(1)}});
  add_node(graph, "Item", Value::int64(2), Value::null(), {{"v", Value::float64(1.0)}});
  add_node(graph, "Item", Value::int64(3), Value::null(), {{"v", Value::float64(std::nan(""))}});
  add_node(graph, "Item", Value::int64(4), Value::null(), {});
  declare_unique(graph, {"v"});
  EXPECT_FALSE(node_property_write_check(graph, "Item", 3, "v", Value::float64(std::nan(""))).has_value());
}

TEST(UniqueIndex, BuildCountsDuplicatesAndSkipsNodesWithoutTheProperty) {
  DirGraph graph = DirGraph::new_empty();
  for (int i = 0; i < 3; ++i) add_node(graph, "Item", Value::int64(i), Value::null(), {{"code", Value::string("same")}});
  add_node(graph, "Item", Value::int64(9), Value::null(), {});
  auto build = build_unique_index(graph, "Item", std::vector<std::string>{"code"});
  ASSERT_TRUE(build.has_value());
  // The first node with a key is its holder and the later ones are duplicates, so three equal
  // codes count as 2. The fourth node has no code and adds neither a key nor a duplicate.
  EXPECT_EQ(build->duplicates, 2U);
  EXPECT_EQ(build->example, std::vector<Value>{Value::string("same")});
  EXPECT_EQ(build->index.size(), 1U);

  // Building reports duplicates as part of a successful result, while installing turns the same
  // finding into a refusal with an example.
  auto refused = install_unique_index(graph, "Item", std::vector<std::string>{"code"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "cannot declare a UNIQUE constraint on Item.code: the existing data already has 2 duplicate values (for "
            "example 'code' = 'same'). Deduplicate the node type before declaring the constraint.");
  // A refused installation must leave no trace, neither an index nor a key in the catalogue.
  EXPECT_TRUE(DirGraphBuilder::indexes(graph).unique_indices.empty());
  EXPECT_TRUE(DirGraphBuilder::catalog(graph).unique_constraint_keys.empty());
}

TEST(UniqueIndex, EmptyKeyIsRefusedAndReorderedKeyReplacesTheFirst) {
  DirGraph graph = item_graph();
  EXPECT_FALSE(install_unique_index(graph, "Item", std::vector<std::string>{}).has_value());
  ASSERT_TRUE(install_unique_index(graph, "Item", std::vector<std::string>{"code", "price"}).has_value());
  // The same properties in another order form the same constraint. The second call therefore
  // replaces the first index instead of adding one, and the later order is kept in both the index
  // and the catalogue.
  ASSERT_TRUE(install_unique_index(graph, "Item", std::vector<std::string>{"price", "code"}).has_value());
  ASSERT_EQ(DirGraphBuilder::indexes(graph).unique_indices.size(), 1U);
  EXPECT_EQ(DirGraphBuilder::indexes(graph).unique_indices.begin()->first.properties,
            (std::vector<std::string>{"price", "code"}));
  EXPECT_EQ(DirGraphBuilder::catalog(graph).unique_constraint_keys,
            (std::vector<CompositeIndexKey>{{"Item", {"price", "code"}}}));
}

// A key is a node key when it is the primary key or when its properties are required, and
// otherwise it is merely unique. The pair is asked about twice, before and after "a" and "b"
// become required, and its kind changes from Unique to NodeKey.
TEST(Declarations, KeyKindFollowsPrimaryKeyAndRequiredFields) {
  DirGraph graph = item_graph();
  declare_primary_key(graph, "code");
  const std::vector<std::string> pair{"a", "b"};
  EXPECT_EQ(key_constraint_kind(graph, "Item", std::vector<std::string>{"code"}), ConstraintKind::NodeKey);
  EXPECT_EQ(key_constraint_kind(graph, "Item", pair), ConstraintKind::Unique);
  DirGraphBuilder::catalog(graph).schema_definition->node_schemas["Item"].required_fields = {"b", "a"};
  declare_schema_required(graph, "Item", "c");
  // "a" is already listed, so this must not add it twice. The list that started as "b", "a" ends
  // up sorted, with "c" added.
  declare_schema_required(graph, "Item", "a");
  EXPECT_EQ(DirGraphBuilder::catalog(graph).schema_definition->node_schemas["Item"].required_fields,
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(key_constraint_kind(graph, "Item", pair), ConstraintKind::NodeKey);
}

// The result tells whether the schema listed the field, not whether something was removed. For
// "Other" the answer is false, although the catalogue entry does go away.
TEST(Declarations, DropNotNullRemovesEveryOccurrenceAndReportsWhetherTheSchemaListedIt) {
  DirGraph graph = item_graph();
  dir_graph::graph_catalogue_for_write(graph).declare_not_null_constraint("Other", "x");
  EXPECT_FALSE(drop_not_null(graph, "Other", "x"));
  EXPECT_TRUE(DirGraphBuilder::catalog(graph).ddl_not_null_constraints.empty());
  // "x" is listed twice on purpose: dropping it has to remove both and leave "y".
  DirGraphBuilder::catalog(graph).schema_definition.emplace().node_schemas["Item"].required_fields = {"x", "y", "x"};
  EXPECT_TRUE(drop_not_null(graph, "Item", "x"));
  EXPECT_EQ(DirGraphBuilder::catalog(graph).schema_definition->node_schemas["Item"].required_fields,
            std::vector<std::string>{"y"});
}

// A shape's key joins type and property with the separator \x1F. Type "A" must not pick up the
// shape of "AB", and a property name that itself contains the separator has to come back whole.
TEST(Declarations, ShapesOfATypeAreSplitAtTheFirstSeparatorOnly) {
  DirGraph graph = DirGraph::new_empty();
  const auto shape = tables::PropertyShape::list(tables::PropertyShape::scalar(tables::ShapeScalar::String));
  DirGraphBuilder::catalog(graph).property_shapes.emplace(tables::property_shape_key("A", "tags"), shape);
  DirGraphBuilder::catalog(graph).property_shapes.emplace(tables::property_shape_key("AB", "x"), shape);
  DirGraphBuilder::catalog(graph).property_shapes.emplace(tables::property_shape_key("A", "odd\x1Fname"), shape);
  const auto of_a = property_shapes_of_type(graph, "A");
  ASSERT_EQ(of_a.size(), 2U);
  // The shapes come back ordered by name, "odd" before "tags", and not in the order they were
  // added.
  EXPECT_EQ(of_a[0].first, "odd\x1Fname");
  EXPECT_EQ(of_a[1].first, "tags");
  EXPECT_NE(property_shape(graph, "AB", "x"), nullptr);
  EXPECT_EQ(property_shape(graph, "A", "x"), nullptr);
}

// A named constraint counts as backed when the matching enforcement exists: the unique index and
// declaration for UNIQUE, the required field in the schema for NOT NULL. Declarations on Item
// nodes do not back the relationship constraint on LINKS.
TEST(NamedConstraints, BackedOnlyByTheDeclarationsThatEnforceThem) {
  DirGraph graph = item_graph();
  const NamedConstraint unique{ConstraintKind::Unique, ConstraintEntity::Node, "Item", {"code"}};
  const NamedConstraint not_null{ConstraintKind::NotNull, ConstraintEntity::Node, "Item", {"code"}};
  const NamedConstraint rel_unique{ConstraintKind::Unique, ConstraintEntity::Relationship, "LINKS", {"k"}};
  EXPECT_FALSE(named_constraint_check(graph, unique));
  dir_graph::graph_catalogue_for_write(graph).declare_not_null_constraint("Item", "code");  // the DDL entry alone does not back it
  EXPECT_FALSE(named_constraint_check(graph, not_null));
  declare_unique(graph, {"code"});
  declare_schema_required(graph, "Item", "code");
  EXPECT_TRUE(named_constraint_check(graph, unique));
  EXPECT_TRUE(named_constraint_check(graph, not_null));
  EXPECT_FALSE(named_constraint_check(graph, rel_unique));
}

TEST(PropertyTypeScan, StopsAtOnceOnAPassedDeadlineAndCountsMismatches) {
  PropertyTypeScan expired;
  // A deadline one second in the past makes the first step return false, which tells the scan to
  // end. The deadline is tested before the row is counted, so visited stays 0.
  expired.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  EXPECT_FALSE(property_type_scan_step(expired, {}));
  EXPECT_TRUE(expired.stopped);
  EXPECT_EQ(expired.visited, 0U);

  PropertyTypeScan scan;
  scan.key = storage::InternedKey::from_name("w");
  scan.declared = PropertyType::Float;
  // Three rows for one FLOAT property: a text, a float and a null. The text is the sole mismatch,
  // since null fits a declared type, so the scan ends with 3 visited and 1 mismatch.
  const std::vector<std::pair<storage::InternedKey, Value>> text{{scan.key, Value::string("x")}};
  const std::vector<std::pair<storage::InternedKey, Value>> number{{scan.key, Value::float64(1)}};
  const std::vector<std::pair<storage::InternedKey, Value>> null{{scan.key, Value::null()}};
  EXPECT_TRUE(property_type_scan_step(scan, number));
  // A mismatch is counted but does not end the scan, so the step still returns true.
  EXPECT_TRUE(property_type_scan_step(scan, text));
  EXPECT_TRUE(property_type_scan_step(scan, null));
  EXPECT_EQ(scan.visited, 3U);
  EXPECT_EQ(scan.mismatches, 1U);
  EXPECT_EQ(scan.first_kind, "STRING");
}

// Every path that takes a property name from the user refuses a name whose key another registered name
// holds, and leaves the other property as it was.
class CollidingNames : public ::testing::Test {
 protected:
  // Adding the nodes registers the first name, which makes it the existing one in later
  // collisions. Both nodes hold 5, so an index that confused the two names would see a duplicate;
  // the tests can then tell a collision refusal from a duplicate refusal.
  void SetUp() override {
    // The remaining tests mean nothing unless the two names really share a key, so this is
    // asserted before they run.
    ASSERT_EQ(storage::InternedKey::from_name(kCollidingA), storage::InternedKey::from_name(kCollidingB));
    add_node(graph_, "Item", Value::int64(1), Value::null(), {{std::string(kCollidingA), Value::int64(5)}});
    add_node(graph_, "Item", Value::int64(2), Value::null(), {{std::string(kCollidingA), Value::int64(5)}});
  }

  // Checks the kind of refusal as well as its text. The name registered first is the existing one
  // and the newcomer is the conflicting one, though the message puts the newcomer first.
  static void expect_collision(const ConstraintRefusal& refusal) {
    const auto* collision = std::get_if<error::InternerCollision>(&refusal.reason);
    ASSERT_NE(collision, nullptr) << refusal.message();
    EXPECT_EQ(collision->existing, kCollidingA);
    EXPECT_EQ(collision->conflicting, kCollidingB);
    EXPECT_EQ(refusal.message(),
              "InternedKey hash collision at 12454101842642933575: '-q__02FKfQH' conflicts with 'c9827V4Qv4J'");
  }

  void expect_other_property_untouched() {
    for (NodeIndex node : {0U, 1U}) {
      auto value = read_checked_property(graph_, "Item", kCollidingA, node);
      // The outer result may be a refusal and the inner optional may be empty when the property is
      // absent. Both have to be set before the double dereference below.
      ASSERT_TRUE(value.has_value() && value->has_value());
      EXPECT_EQ(**value, Value::int64(5));
    }
  }

  DirGraph graph_ = DirGraph::new_empty();
};

TEST_F(CollidingNames, UniqueDeclarationIsRefusedNotBuiltOverTheOtherProperty) {
  auto refused = install_unique_index(graph_, "Item", std::vector<std::string>{std::string(kCollidingB)});
  ASSERT_FALSE(refused.has_value());
  expect_collision(refused.error());
  EXPECT_TRUE(DirGraphBuilder::indexes(graph_).unique_indices.empty());
  expect_other_property_untouched();
}

TEST_F(CollidingNames, WriteCheckOfTheNameIsRefused) {
  auto refused = node_property_write_check(graph_, "Item", 0, kCollidingB, Value::int64(1));
  ASSERT_FALSE(refused.has_value());
  expect_collision(refused.error());
  // Converts a copy, because into_engine_error uses up the refusal it is called on.
  const error::EngineError converted = ConstraintRefusal(refused.error()).into_engine_error();
  EXPECT_NE(converted.get_if<error::variant::InternerCollision>(), nullptr);
  expect_other_property_untouched();
}

TEST_F(CollidingNames, RequiredFieldOfTheNameIsNeverReadAsTheOtherProperty) {
  // Were the required field read under its key, node 0 would seem to hold it and the removal would pass.
  declare_schema_required(graph_, "Item", std::string(kCollidingB));
  // The property written here is unrelated to the colliding name. The refusal comes from the
  // required field, which the check looks up for the node whatever property is written.
  auto refused = node_property_write_check(graph_, "Item", 0, "other", Value::int64(1));
  ASSERT_FALSE(refused.has_value());
  expect_collision(refused.error());
  // Reading by the colliding name must fail too, instead of returning the 5 that is stored under
  // the shared key.
  auto read = read_checked_property(graph_, "Item", kCollidingB, 0);
  ASSERT_FALSE(read.has_value());
  expect_other_property_untouched();
}

TEST_F(CollidingNames, BuildAndEntryListingRefuseTheName) {
  EXPECT_FALSE(build_unique_index(graph_, "Item", std::vector<std::string>{std::string(kCollidingB)}).has_value());
  // Put into the index map by hand, because install_unique_index would refuse this name. That lets
  // the entry listing meet a key with a colliding name.
  DirGraphBuilder::indexes(graph_).unique_indices.emplace(CompositeIndexKey{"Item", {std::string(kCollidingB)}},
                                                          UniqueValueIndex{});
  EXPECT_FALSE(node_unique_key_entries(graph_, "Item", 0).has_value());
}

}  // namespace
}  // namespace tessel::graph::schema
