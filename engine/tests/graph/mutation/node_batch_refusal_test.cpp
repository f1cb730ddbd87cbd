#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch_fixture.hpp"
#include "graph/dir_graph/define_schema.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/single_property_index.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/dir_graph/write_check.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/schema/schema_definition.hpp"
#include "support/valid_time_declarations.hpp"

namespace tessel::graph::mutation {
namespace {

using tessel::testing::declare_node_valid_time;
using testing::fixed;
using testing::frame;
using testing::Row;

// Declares the Item type's schema as a schema definition call does, merged into the graph's schema.
void declare_item_schema(DirGraph& g, const std::function<void(schema::NodeSchemaDefinition&)>& declare) {
  schema::SchemaDefinition declared;
  declare(declared.node_schemas["Item"]);
  const auto done = schema::define_schema(g, std::move(declared), false);
  if (!done) throw std::runtime_error(done.error().message());
}

void declare_ontology(DirGraph& g, ontology::OntologyStore store) {
  dir_graph::install_graph_ontology(g, std::make_shared<const ontology::OntologyStore>(std::move(store)));
}

struct NodeRefusalCase {
  std::string name;
  std::function<void(DirGraph&)> declare;
  std::vector<std::string> columns;
  // The offending row is always the last, so that a batch that wrote as it checked would have written the
  // rows before it.
  std::vector<Row> rows;
  std::string id_field = "code";
  std::optional<std::string> title_field = "name";
  std::optional<std::string> mode;
  std::function<std::string(const DirGraph&)> message;
  bool records_violation = false;
  // Columns "p0", "p1", ... added after `columns`, null in every row. They are added when the test runs, not
  // in the table: every start of the test binary (one per ctest entry) builds the table, and copying a batch
  // of tens of thousands of cells into it was most of that start's work.
  std::size_t padding_columns = 0;
};

void PrintTo(const NodeRefusalCase& c, std::ostream* out) { *out << c.name; }

Row item(std::int64_t code, const char* name) { return Row{Value::int64(code), Value::string(name)}; }

// The case's batch with its padding columns.
DataFrame padded_frame(const NodeRefusalCase& c) {
  std::vector<std::string> columns = c.columns;
  for (std::size_t i = 0; i < c.padding_columns; ++i) columns.push_back("p" + std::to_string(i));
  std::vector<Row> rows = c.rows;
  for (Row& row : rows) row.resize(row.size() + c.padding_columns, Value::null());
  return frame(std::move(columns), std::move(rows));
}

const std::vector<NodeRefusalCase>& node_refusal_cases() {
  static const std::vector<NodeRefusalCase> cases{
      // More columns than one node type can address: two named ones and 65,535 more.
      {"MoreColumnsThanATypeHoldsKeys",
       [](DirGraph&) {},
       {"code", "name"},
       {item(9, "nine")},
       "code",
       "name",
       std::nullopt,
       [](const DirGraph&) {
         return fixed("add_nodes: a node type holds at most 65,536 property keys; the batch of 'Item' has 65537 columns");
       },
       false,
       65'535},
      {"UnknownModeIsCaseSensitive",
       [](DirGraph&) {},
       {"code", "name"},
       {item(9, "nine")},
       "code",
       "name",
       "UPDATE",
       [](const DirGraph&) {
         return fixed("Unknown conflict handling mode: 'UPDATE'. Valid options: 'update' (default), 'replace', "
                      "'skip', 'preserve', 'sum'");
       }},
      {"MissingIdColumn",
       [](DirGraph&) {},
       {"ref", "name"},
       {item(9, "nine")},
       "code",
       "name",
       std::nullopt,
       [](const DirGraph&) { return fixed("Column 'code' not found in DataFrame. Available columns: [ref, name]"); }},
      {"MissingTitleColumn",
       [](DirGraph&) {},
       {"code", "label"},
       {item(9, "nine")},
       "code",
       "name",
       std::nullopt,
       [](const DirGraph&) { return fixed("Column 'name' not found"); }},
      {"AnotherTitleFieldForKeyedNodes",
       [](DirGraph&) {},
       {"code", "label"},
       {item(9, "nine")},
       "code",
       "label",
       std::nullopt,
       [](const DirGraph&) {
         return fixed("add_nodes: node type 'Item' already has 3 nodes keyed by 'name'; declaring 'label' as its "
                      "node_title_field would leave those nodes unreachable by their 'label' value. Nothing was "
                      "written. Reload with node_title_field='name', or delete the existing nodes of type 'Item' "
                      "first.");
       }},
      {"AnotherIdFieldForKeyedNodes",
       [](DirGraph&) {},
       {"ref", "name"},
       {item(9, "nine")},
       "ref",
       "name",
       std::nullopt,
       [](const DirGraph&) {
         return fixed("add_nodes: node type 'Item' already has 3 nodes keyed by 'code'; declaring 'ref' as its "
                      "unique_id_field would leave those nodes unreachable by their 'ref' value. Nothing was written. "
                      "Reload with unique_id_field='code', or delete the existing nodes of type 'Item' first.");
       }},
      {"DuplicatePrimaryKey",
       [](DirGraph& g) { declare_item_schema(g, [](auto& item) { item.primary_key = "code"; }); },
       {"code", "name"},
       {item(8, "eight"), item(9, "nine"), item(8, "again")},
       "code",
       "name",
       std::nullopt,
       [](const DirGraph&) {
         return fixed("duplicate primary key: node type 'Item' declares a primary key but the input has more than "
                      "one row with id 8. Deduplicate the input before add_nodes, or drop the primary-key "
                      "declaration.");
       }},
      {"RequiredFieldMissing",
       [](DirGraph& g) { declare_item_schema(g, [](auto& item) { item.required_fields = {"price"}; }); },
       {"code", "name", "price"},
       {Row{Value::int64(8), Value::string("eight"), Value::int64(1)},
        Row{Value::int64(9), Value::string("nine"), Value::null()}},
       "code",
       "name",
       std::nullopt,
       [](const DirGraph&) {
         return schema::constraint_error_message(schema::ConstraintViolationRecord{
             "Item", {"price"}, schema::MissingOnWrite{"price"}, schema::ConstraintEntity::Node,
             schema::ConstraintKind::NotNull});
       },
       true},
      // Under "replace" the stored price is dropped, so the row must carry one.
      {"ReplaceDropsTheStoredRequiredField",
       [](DirGraph& g) { declare_item_schema(g, [](auto& item) { item.required_fields = {"price"}; }); },
       {"code", "name"},
       {item(2, "two")},
       "code",
       "name",
       "replace",
       [](const DirGraph&) {
         return schema::constraint_error_message(schema::ConstraintViolationRecord{
             "Item", {"price"}, schema::MissingOnWrite{"price"}, schema::ConstraintEntity::Node,
             schema::ConstraintKind::NotNull});
       },
       true},
      {"UniqueKeyTakenByAnotherNode",
       [](DirGraph& g) { ASSERT_TRUE(schema::install_unique_index(g, "Item", std::vector<std::string>{"name"})); },
       {"code", "name"},
       {item(8, "eight"), item(9, "one")},
       "code",
       "name",
       std::nullopt,
       [](const DirGraph& g) {
         return schema::constraint_error_message(
             schema::duplicate_key_violation(g, schema::UniqueKeyEntry{"Item", {"name"}, {Value::string("one")}}));
       },
       true},
      {"UniqueKeyRepeatedInTheInput",
       [](DirGraph& g) { ASSERT_TRUE(schema::install_unique_index(g, "Item", std::vector<std::string>{"name"})); },
       {"code", "name"},
       {item(8, "eight"), item(9, "eight")},
       "code",
       "name",
       std::nullopt,
       [](const DirGraph& g) {
         return schema::constraint_error_message(
             schema::duplicate_key_violation(g, schema::UniqueKeyEntry{"Item", {"name"}, {Value::string("eight")}}));
       },
       true},
      {"OntologyRequiredProperty",
       [](DirGraph& g) {
         ontology::OntologyStore store;
         store.classes["Item"].required_properties = {"price"};
         store.classes["Item"].enforcement = ontology::Enforcement::Error;
         declare_ontology(g, std::move(store));
       },
       {"code", "name", "price"},
       {Row{Value::int64(8), Value::string("eight"), Value::int64(1)},
        Row{Value::int64(9), Value::string("nine"), Value::null()}},
       "code",
       "name",
       std::nullopt,
       [](const DirGraph&) {
         return fixed("ontology violation (required_property): node type 'Item' requires property 'price' "
                      "(declared on class 'Item', enforcement: error)");
       },
       true},
      {"InternerCollision",
       [](DirGraph& g) {
         ASSERT_TRUE(graph_try_intern(g, storage::InternedKey::from_name("colour"), "impostor"));
       },
       {"code", "name", "colour"},
       {Row{Value::int64(9), Value::string("nine"), Value::string("red")}},
       "code",
       "name",
       std::nullopt,
       [](const DirGraph&) {
         return "InternedKey hash collision at " + std::to_string(storage::InternedKey::from_name("colour").value) +
                ": 'colour' conflicts with 'impostor'";
       }},
      {"InvertedValidTimeInterval",
       [](DirGraph& g) {
         declare_node_valid_time(g, "Item",
                                 features::temporal::TemporalConfig{"valid_from", "valid_to",
                                                                    features::temporal::ValidityConvention::HalfOpen,
                                                                    std::nullopt, std::nullopt});
       },
       {"code", "name", "valid_from", "valid_to"},
       {Row{Value::int64(8), Value::string("eight"), Value::string("2024-01-01"), Value::string("2024-05-01")},
        Row{Value::int64(9), Value::string("nine"), Value::string("2024-07-01"), Value::string("2024-06-01")}},
       "code",
       "name",
       std::nullopt,
       [](const DirGraph&) {
         return fixed("row 1 (0-based) of the load, the from bound valid_from ('2024-07-01') is after the to bound "
                      "valid_to ('2024-06-01'), an inverted interval under convention 'half_open'");
       }},
  };
  return cases;
}

class NodeBatchRefusal : public ::testing::TestWithParam<NodeRefusalCase> {
 protected:
  void SetUp() override {
    auto base = add_nodes_batch(graph,
                                frame({"code", "name", "price"},
                                      {Row{Value::int64(1), Value::string("one"), Value::int64(10)},
                                       Row{Value::int64(2), Value::string("two"), Value::int64(20)},
                                       Row{Value::int64(3), Value::string("three"), Value::int64(30)}}),
                                "Item", "code", "name", std::nullopt);
    ASSERT_TRUE(base.has_value()) << base.error();
    ASSERT_TRUE(dir_graph::create_single_property_index(graph, "Item", "name").has_value());
  }

  DirGraph graph = DirGraph::new_empty();
};

TEST_P(NodeBatchRefusal, RefusesBeforeWritingAnything) {
  const NodeRefusalCase& c = GetParam();
  c.declare(graph);
  const std::string before = testing::graph_state(graph);
  const auto result = add_nodes_batch(graph, padded_frame(c), "Item", c.id_field, c.title_field, c.mode);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), c.message(graph));
  EXPECT_EQ(testing::graph_state(graph), before);
  if (c.records_violation) {
    ASSERT_TRUE(dir_graph::graph_last_violation_slot(graph).has_value());
    EXPECT_EQ(dir_graph::graph_last_violation_slot(graph)->message, result.error());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeBatchRefusal, ::testing::ValuesIn(node_refusal_cases()),
                         [](const ::testing::TestParamInfo<NodeRefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::mutation
