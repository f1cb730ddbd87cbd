/*
 * Sends small node batches through add_nodes_batch and checks which rows are written, which are
 * skipped and what makes the whole batch fail. The main fixture seeds two Item nodes; a test then
 * puts a schema or an ontology on that graph if it needs one, and sends its rows through the load
 * helper. The order matters, because the rules have to be in place when the batch arrives while
 * the seeded nodes were stored without them. Expected node indexes count on from the two seeded
 * nodes. The final tests call two smaller helpers directly, without loading a batch.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "batch_fixture.hpp"
#include "graph/dir_graph/define_schema.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/mutation/node_batch_validation.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/schema/schema_definition.hpp"
#include "support/type_tables.hpp"

namespace tessel::graph::mutation {
namespace {

using testing::frame;
using testing::node_text;
using testing::Row;

// googletest builds a new fixture object for each test, so no test sees another's rules and the
// first node a test creates has index 2.
class NodeBatchChecks : public ::testing::Test {
 protected:
  // Items 1 and 2 (nodes 0 and 1); item 2's size is a text.
  void SetUp() override {
    // No ontology exists yet, so the text "big" is stored without complaint and can later break an
    // Int64 declaration on size.
    auto base = add_nodes_batch(graph,
                                frame({"code", "name", "price", "size"},
                                      {Row{Value::int64(1), Value::string("one"), Value::int64(10), Value::string("3")},
                                       Row{Value::int64(2), Value::string("two"), Value::int64(20),
                                           Value::string("big")}}),
                                "Item", "code", "name", std::nullopt);
    // A fatal failure in SetUp keeps the test body from running, so no test works on a half-seeded
    // graph.
    ASSERT_TRUE(base.has_value()) << base.error();
  }

  // Fixes the type to Item, the id column to "code" and the title column to "name". The collector
  // stays with the caller, and a null pointer means that repeated ids are not collected.
  std::expected<NodeBatchReport, std::string> load(std::vector<std::string> columns, std::vector<Row> rows,
                                                   std::optional<std::string> mode = std::nullopt,
                                                   dir_graph::DuplicateIdCollector* duplicate_ids = nullptr) {
    return add_nodes_batch(graph, frame(std::move(columns), std::move(rows)), "Item", "code", "name", mode,
                           duplicate_ids);
  }

  // Call it before load. Both seeded items have a price (10 and 20), so only a new row can lack
  // one.
  void require_price() {
    schema::SchemaDefinition declared;
    declared.node_schemas["Item"].required_fields = {"price"};
    ASSERT_TRUE(schema::define_schema(graph, std::move(declared), true).has_value());
  }

  DirGraph graph = DirGraph::new_empty();
};

TEST_F(NodeBatchChecks, ProvisionalRowsAreExemptFromRequiredFields) {
  require_price();
  // Id 5 is new, so no stored price can fill the gap, and the boolean _provisional alone lets the
  // row through.
  const auto loaded = load({"code", "name", "_provisional"}, {Row{Value::int64(5), Value::string("five"),
                                                                 Value::boolean(true)}});
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(loaded->nodes_created, 1u);
}

// An update that does not carry a required field leaves the stored value in place, so it is accepted.
TEST_F(NodeBatchChecks, UpdateKeepsTheStoredRequiredField) {
  require_price();
  const auto loaded = load({"code", "name"}, {Row{Value::int64(2), Value::string("TWO")}});
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // The text reads id, title, then properties. Index 1 is item 2: its title changed to "TWO",
  // while price 20 and size "big" stayed although the row did not carry them.
  EXPECT_EQ(node_text(graph, 1), "Int64(2)|String(\"TWO\")|price=Int64(20);size=String(\"big\");");
}

// A case expects either a refusal or an accepted batch. With refusal set, the error must match it
// in full and warnings is not looked at.
struct GateCase {
  std::string name;
  ontology::Enforcement severity;
  std::optional<std::string> mode;
  std::vector<std::string> columns;
  Row row;
  // Refusal text, or the warnings (as diagnostics) of an accepted batch.
  std::optional<std::string> refusal;
  std::vector<std::string> warnings;
};

void PrintTo(const GateCase& c, std::ostream* out) { *out << c.name; }

// Uses WithParamInterface and not TestWithParam because NodeBatchChecks already derives from Test,
// and a second Test base would be ambiguous.
class NodeBatchOntologyGate : public NodeBatchChecks, public ::testing::WithParamInterface<GateCase> {};

// Item declares size as an integer and requires "type" (satisfied by the node type's own name).
TEST_P(NodeBatchOntologyGate, JudgesWhatTheModeLeaves) {
  const GateCase& c = GetParam();
  // Installed after SetUp has stored the items, which is how a stored value can come to contradict
  // the ontology.
  ontology::OntologyStore store;
  store.classes["Item"].property_types = {{"size", "Int64"}};
  store.classes["Item"].required_properties = {"type"};
  store.classes["Item"].enforcement = c.severity;
  dir_graph::install_graph_ontology(graph, std::make_shared<const ontology::OntologyStore>(std::move(store)));
  // Guards the accepted cases: with the gate off they would pass without anything having been
  // judged.
  ASSERT_TRUE(dir_graph::ontology_node_gate_on(graph));

  const auto loaded = load(c.columns, {c.row}, c.mode);
  // Returns here because a refused batch has no report to read.
  if (c.refusal) {
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), *c.refusal);
    return;
  }
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // The same texts are expected twice, as structured diagnostics and as plain messages, in the
  // same order.
  std::vector<std::string> seen;
  for (const RecordedDiagnostic& d : loaded->diagnostics) {
    EXPECT_EQ(d.kind, "ontology_warning");
    EXPECT_EQ(d.group, DiagnosticGroup::DataQuality);
    seen.push_back(d.message);
  }
  EXPECT_EQ(seen, c.warnings);
  EXPECT_EQ(loaded->diagnostic_messages, c.warnings);
}

// Names the type, the property and the declared type but not the offending value, so one text fits
// both an incoming "x" and a stored "big".
const std::string kBadSize =
    "ontology violation (property_type): node type 'Item' property 'size' must be of type 'Int64' (declared on "
    "class 'Item', enforcement: error)";
// At warn level the finding is summed up as a number of nodes, here the single row of the case.
const std::string kBadSizeWarning =
    "ontology warning (property_type): 1 node on 'Item' property 'size' break(s) the declaration (enforcement: warn)";

// What is judged is the value the node would end up with. For item 2, skip leaves "big" unjudged,
// preserve keeps "big" over the incoming 4 and is refused, and update replaces "big" with 4 and
// passes. The last two cases differ only in the type of _provisional: boolean true exempts the
// row, the text "true" does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeBatchOntologyGate,
    ::testing::Values(
        GateCase{"SkipLeavesTheNodeUnjudged", ontology::Enforcement::Error, "skip", {"code", "name", "size"},
                 Row{Value::int64(2), Value::string("two"), Value::string("x")}, std::nullopt, {}},
        GateCase{"UpdateJudgesTheRowsValue", ontology::Enforcement::Error, "update", {"code", "name", "size"},
                 Row{Value::int64(1), Value::string("one"), Value::string("x")}, kBadSize, {}},
        GateCase{"WarnLevelBecomesADiagnostic", ontology::Enforcement::Warn, "update", {"code", "name", "size"},
                 Row{Value::int64(1), Value::string("one"), Value::string("x")}, std::nullopt, {kBadSizeWarning}},
        GateCase{"PreserveJudgesTheStoredValue", ontology::Enforcement::Error, "preserve", {"code", "name", "size"},
                 Row{Value::int64(2), Value::string("two"), Value::int64(4)}, kBadSize, {}},
        GateCase{"UpdateReplacesABadStoredValue", ontology::Enforcement::Error, "update", {"code", "name", "size"},
                 Row{Value::int64(2), Value::string("two"), Value::int64(4)}, std::nullopt, {}},
        GateCase{"ProvisionalBooleanExempts", ontology::Enforcement::Error, "update",
                 {"code", "name", "size", "_provisional"},
                 Row{Value::int64(7), Value::string("seven"), Value::string("x"), Value::boolean(true)}, std::nullopt,
                 {}},
        GateCase{"ProvisionalTextDoesNotExempt", ontology::Enforcement::Error, "update",
                 {"code", "name", "size", "_provisional"},
                 Row{Value::int64(7), Value::string("seven"), Value::string("x"), Value::string("true")}, kBadSize,
                 {}}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

TEST_F(NodeBatchChecks, ClosedLabelsRefuseAnUndeclaredType) {
  ontology::OntologyStore store;
  store.closed_labels = true;
  store.enforcement = ontology::Enforcement::Error;
  // Declaring some other class leaves Item undeclared, which closed labels do not accept.
  store.classes["Other"] = {};
  dir_graph::install_graph_ontology(graph, std::make_shared<const ontology::OntologyStore>(std::move(store)));
  // The first row has no id and would merely be skipped in an ordinary load. The error is still
  // about the type, and it refuses the batch as a whole.
  const auto loaded = load({"code", "name"}, {Row{Value::null(), Value::string("no id")},
                                             Row{Value::int64(9), Value::string("nine")}});
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(),
            "ontology violation (closed_labels): node type 'Item' is not a declared ontology class, and the "
            "ontology closes labels (enforcement: error)");
}

TEST_F(NodeBatchChecks, AbstractClassIsRefused) {
  ontology::OntologyStore store;
  store.classes["Item"].abstract = true;
  // Gives Item a subclass that is not abstract, which the message then offers as the type to use.
  store.classes["Gadget"].is_a = "Item";
  dir_graph::install_graph_ontology(graph, std::make_shared<const ontology::OntologyStore>(std::move(store)));
  const auto loaded = load({"code", "name"}, {Row{Value::int64(9), Value::string("nine")}});
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(),
            "add_nodes: node type 'Item' is an abstract ontology class and cannot hold nodes; create nodes of "
            "'Gadget' instead");
}

TEST_F(NodeBatchChecks, ShadowedIdColumnIsDiagnosed) {
  // The row has two candidates for the id, 9 in "code" and 99 in "id". The named id column wins,
  // and the batch is accepted with a note that 99 cannot be reached as n.id.
  const auto loaded = load({"code", "id", "name"}, {Row{Value::int64(9), Value::int64(99), Value::string("nine")}});
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // Fatal, because the checks below index the first element.
  ASSERT_EQ(loaded->diagnostics.size(), 1u);
  EXPECT_EQ(loaded->diagnostics[0].kind, "identity_column_shadowed");
  EXPECT_EQ(loaded->diagnostics[0].group, DiagnosticGroup::DataShape);
  EXPECT_EQ(loaded->diagnostics[0].message,
            "add_nodes: node type 'Item' takes its id from column 'code', so its 'id' column is not readable \u2014 "
            "n.id answers with the 'code' value. Rename the 'id' column, or pass unique_id_field='id'.");
}

TEST_F(NodeBatchChecks, RowsWithoutIdAreSkippedAndReported) {
  // The usable row stands between two without an id, which shows that a skipped row does not stop
  // the load. Both skips are reported in one warning with a count.
  const auto loaded = load({"code", "name"}, {Row{Value::null(), Value::string("a")},
                                             Row{Value::int64(9), Value::string("nine")},
                                             Row{Value::null(), Value::string("b")}});
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(loaded->nodes_created, 1u);
  EXPECT_EQ(loaded->rows_skipped, 2u);
  EXPECT_EQ(loaded->warnings,
            std::vector<std::string>{
                "Skipped 2 rows: no usable value in ID field 'code' \u2014 the cell was empty, or held something the "
                "column's stored key type cannot represent"});
}

// floor is the value expected after loading ids as the only nodes of a new graph.
struct FloorCase {
  std::string name;
  std::vector<Value> ids;
  std::uint32_t floor;
};

void PrintTo(const FloorCase& c, std::ostream* out) { *out << c.name; }

class NodeIdFloor : public ::testing::TestWithParam<FloorCase> {};

TEST_P(NodeIdFloor, RisesAboveSmallNumericIds) {
  // Starts from an empty graph, since the ids 1 and 2 of the Item fixture would raise the floor by
  // themselves.
  DirGraph graph = DirGraph::new_empty();
  std::vector<Row> rows;
  for (const Value& id : GetParam().ids) rows.push_back(Row{id});
  ASSERT_TRUE(add_nodes_batch(graph, frame({"id"}, rows), "Thing", "id", std::nullopt, std::nullopt).has_value());
  EXPECT_EQ(graph_automatic_id_floor(graph), GetParam().floor);
}

// The largest id that counts decides: 7 and 12 give 12 + 1 = 13. A negative id, one beyond 32 bits
// and a text leave the floor at 1. For 4294967295 one more would wrap to 0 in 32 bits, so the
// floor stays at that id. The shift by 40 starts from an int64_t because it would be undefined on
// a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeIdFloor,
    ::testing::Values(FloorCase{"SmallIntegers", {Value::int64(7), Value::int64(12)}, 13},
                      FloorCase{"NegativeAndHugeIgnored", {Value::int64(-5), Value::int64(std::int64_t{1} << 40)}, 1},
                      FloorCase{"TextIds", {Value::string("a")}, 1},
                      FloorCase{"LargestU32Stays", {Value::int64(4294967295)}, 4294967295u}),
    [](const ::testing::TestParamInfo<FloorCase>& info) { return info.param.name; });

// Two rows with one new id both create nodes; the id index keeps the first and the batch warns once.
TEST_F(NodeBatchChecks, RepeatedNewIdsWarnOnce) {
  // Lives in the test and is passed by address, so it has to outlast the load; its warnings are
  // fetched with take afterwards.
  dir_graph::DuplicateIdCollector collected;
  const auto loaded = load({"code", "name"}, {Row{Value::int64(9), Value::string("a")},
                                             Row{Value::int64(9), Value::string("b")}},
                           std::nullopt, &collected);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(loaded->nodes_created, 2u);
  const auto warnings = collected.take();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].second, dir_graph::duplicate_id_message(1, "Item"));
  // Nodes 0 and 1 are seeded, so the two rows become 2 and 3, and looking up id 9 finds the first
  // of them.
  EXPECT_EQ(graph_id_indices(graph).get("Item")->at(Value::int64(9)), 2u);
}

TEST_F(NodeBatchChecks, AuditStampOverwritesTheColumn) {
  // The stamp needs both steps before the load: auto_timestamp switched on for the type, and an
  // identity set on the graph.
  schema::SchemaDefinition declared;
  declared.node_schemas["Item"].auto_timestamp = true;
  ASSERT_TRUE(schema::define_schema(graph, std::move(declared), true).has_value());
  dir_graph::set_graph_audit_identity(graph, "abc", std::nullopt);
  const auto loaded = load({"code", "name", "updated_at"},
                           {Row{Value::int64(9), Value::string("nine"), Value::string("yesterday")}});
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // Index 2 is the node just created, after the two seeded ones.
  const auto view = storage::storage_node_view(graph_backend(graph), 2);
  ASSERT_TRUE(view.has_value());
  const auto stamp = storage::node_properties_get(*view, storage::InternedKey::from_name("updated_at"));
  ASSERT_TRUE(stamp.has_value());
  // Only the kind is compared, since the time differs from run to run. It is enough to show that
  // the text "yesterday" was replaced.
  EXPECT_TRUE(stamp->is(datatypes::ValueKind::Timestamp));
  // No column of the frame is called git_sha; the value comes from the identity set on the graph.
  EXPECT_EQ(storage::node_properties_get(*view, storage::InternedKey::from_name("git_sha")), Value::string("abc"));
}

// With a "title" column and no title field named, "title" is the title and the other column a property.
TEST(NodeBatchTitles, TitleColumnIsFoundByName) {
  DirGraph graph = DirGraph::new_empty();
  // The first nullopt is the title field, so the loader has to find the title itself.
  ASSERT_TRUE(add_nodes_batch(graph,
                              frame({"code", "name", "title"},
                                    {Row{Value::int64(1), Value::string("n"), Value::string("first")}}),
                              "Doc", "code", std::nullopt, std::nullopt)
                  .has_value());
  EXPECT_EQ(node_text(graph, 0), "Int64(1)|String(\"first\")|name=String(\"n\");");
  // Without a title column the id stands in, and an update leaves the title alone.
  ASSERT_TRUE(add_nodes_batch(graph, frame({"code", "name"}, {Row{Value::int64(1), Value::string("m")}}), "Doc",
                              "code", std::nullopt, std::nullopt)
                  .has_value());
  EXPECT_EQ(node_text(graph, 0), "Int64(1)|String(\"first\")|name=String(\"m\");");
  ASSERT_TRUE(add_nodes_batch(graph, frame({"code"}, {Row{Value::int64(2)}}), "Doc", "code", std::nullopt,
                              std::nullopt)
                  .has_value());
  // A new node without any title column gets its id as title, with the integer type kept, and has
  // no properties.
  EXPECT_EQ(node_text(graph, 1), "Int64(2)|Int64(2)|");
}

}  // namespace
}  // namespace tessel::graph::mutation

namespace tessel::graph::mutation {
namespace {

// A PendingNode holds just a type, an id and a title. The graph supplies the alias names, so
// "qualified_name" and "id" both give the id, and "name" gives the title.
TEST(PendingNodeBuiltins, AnswersThroughTheTypesAliases) {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::install_id_field_aliases(graph, {{"Fn", "qualified_name"}});
  tessel::testing::install_title_field_aliases(graph, {{"Fn", "name"}});
  const PendingNode titled{"Fn", Value::string("m.f"), Value::string("f")};
  // The node was never marked as provisional, yet it answers true to this name.
  EXPECT_EQ(pending_node_builtin_property(graph, titled, "_provisional"), Value::boolean(true));
  EXPECT_EQ(pending_node_builtin_property(graph, titled, "qualified_name"), Value::string("m.f"));
  EXPECT_EQ(pending_node_builtin_property(graph, titled, "id"), Value::string("m.f"));
  EXPECT_EQ(pending_node_builtin_property(graph, titled, "name"), Value::string("f"));
  // nullopt means that the helper has no answer for this name, which is different from answering
  // with a null value.
  EXPECT_EQ(pending_node_builtin_property(graph, titled, "size"), std::nullopt);
  const PendingNode untitled{"Fn", Value::string("m.g"), Value::null()};
  // A null title counts as absent: the result is nullopt and not Value::null().
  EXPECT_EQ(pending_node_builtin_property(graph, untitled, "title"), std::nullopt);
}

// Type A is recorded with an empty set, so no property of it is reported. B lists x, so only y
// stands out. C is not recorded at all, and there the answer is true, which is the opposite of an
// empty set.
TEST(TypePropertyUnrecorded, EmptySetRecordsNothingToCompare) {
  const std::map<std::string, std::set<std::string, std::less<>>, std::less<>> recorded{{"A", {}}, {"B", {"x"}}};
  EXPECT_FALSE(type_property_unrecorded(recorded, "A", "anything"));
  EXPECT_FALSE(type_property_unrecorded(recorded, "B", "x"));
  EXPECT_TRUE(type_property_unrecorded(recorded, "B", "y"));
  EXPECT_TRUE(type_property_unrecorded(recorded, "C", "x"));
}

}  // namespace
}  // namespace tessel::graph::mutation
