/*
 * Builds small graphs with declared validity bounds, drives them through node loads, edge loads
 * and ontology materialisation, and compares exact messages or stored values. A refused load must
 * also leave the graph as it was, which the table tests check by comparing its whole state before
 * and after. Valid data is loaded and the declaration made before that first state is taken, so
 * the load under test is the one thing that can alter it. Empty intervals are the middle case:
 * written, but reported.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch_fixture.hpp"
#include "graph/dir_graph/define_schema.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/ontology_materialisation.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/schema/schema_definition.hpp"
#include "support/valid_time_declarations.hpp"

// Batch loads and label materialisation against the graph's own valid-time declarations: every writer
// refuses an interval the declaration cannot hold, judges an update by the bounds its mode leaves behind,
// and keeps (and reports) empty intervals.
namespace tessel::graph::mutation {
namespace {

using features::temporal::EmptyWhen;
using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using testing::frame;
using testing::Row;

// Bounds go in as text, so the load has to read them itself. Messages show the value as read:
// '2024-03-01T10:00:00' comes back as '2024-03-01 10:00:00'.
Value day(const char* text) { return Value::string(text); }

// From bound 'vf', to bound 'vt', with the to bound inside the interval. Equal dates therefore
// still cover one day, and an empty interval needs a separate way of writing it, which empty_when
// supplies.
TemporalConfig closed(std::optional<EmptyWhen> empty_when = std::nullopt) {
  return TemporalConfig{"vf", "vt", ValidityConvention::Closed, std::nullopt, empty_when};
}

// The to bound lies outside the interval, so a from bound equal to it leaves nothing: such a row
// is empty, not inverted.
TemporalConfig half_open() { return TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, {}}; }

// The common end of the refusals for a bound that cannot be read as an instant, whichever bound or
// writer it comes from.
const std::string kKind = " is not a date, a local datetime, a zoned datetime or an ISO date/datetime string (NULL leaves it open)";
// Added to an inverted-interval refusal when the declaration sets empty_when to ToBeforeFrom;
// without that setting the message stops at the convention.
const std::string kHint = "; empty_when 'to_before_from' accepts only a date to bound exactly one day before a date from bound";

// The stored node: item 1 valid from 2024-01-01 to 2024-06-01.
void load_base(DirGraph& g) {
  // Item 1 is what the update cases work on; rows with ids 2 and 3 create new nodes.
  auto base = add_nodes_batch(g, frame({"id", "vf", "vt"}, {Row{Value::int64(1), day("2024-01-01"), day("2024-06-01")}}),
                              "Item", "id", std::nullopt, std::nullopt);
  ASSERT_TRUE(base.has_value()) << base.error();
}

struct NodeBatchCase {
  std::string name;
  // Runs once item 1 is stored, so it can also change that node, as the secondary label case does.
  std::function<void(DirGraph&)> declare;
  std::vector<std::string> columns;
  std::vector<Row> rows;
  // What happens to a node that already exists. Without a mode, a null in the row leaves the
  // stored value in place.
  std::optional<std::string> mode;
  // The refusal, or none when the batch is written.
  std::optional<std::string> refusal;
};

void PrintTo(const NodeBatchCase& c, std::ostream* out) { *out << c.name; }

// Returns a callback that holds its own copy of the config, because the parameter is gone by the
// time the test calls it.
const auto kDeclareItem = [](TemporalConfig config) {
  return [config](DirGraph& g) { tessel::testing::declare_node_valid_time(g, "Item", config); };
};

// An update is judged by the bounds it would leave behind, not by the row alone. Item 1 ends on
// 2024-06-01, so a row with from 2024-07-01 and a null to bound is refused by default and under
// 'sum', but passes under 'replace', which writes the null and opens the end. Under 'skip' and
// 'preserve' a row running from 2024-09-01 back to 2024-08-01 passes, since neither of its bounds
// is stored.
const std::vector<NodeBatchCase>& node_batch_cases() {
  static const std::vector<NodeBatchCase> cases{
      {"InvertedDatesRefused",
       kDeclareItem(closed()),
       {"id", "vf", "vt"},
       {Row{Value::int64(2), day("2024-03-01"), day("2024-04-01")},
        Row{Value::int64(3), day("2024-03-02"), day("2024-03-01")}},
       std::nullopt,
       "row 1 (0-based) of the load, the from bound vf ('2024-03-02') is after the to bound vt ('2024-03-01'), an "
       "inverted interval under convention 'closed'"},
      {"TwoDaysBackRefusedWithTheHint",
       kDeclareItem(closed(EmptyWhen::ToBeforeFrom)),
       {"id", "vf", "vt"},
       {Row{Value::int64(2), day("2024-03-02"), day("2024-02-29")}},
       std::nullopt,
       "row 0 (0-based) of the load, the from bound vf ('2024-03-02') is after the to bound vt ('2024-02-29'), an "
       "inverted interval under convention 'closed'" +
           kHint},
      {"DayBeforeAcceptedAsEmpty",
       kDeclareItem(closed(EmptyWhen::ToBeforeFrom)),
       {"id", "vf", "vt"},
       {Row{Value::int64(2), day("2024-01-01"), day("2023-12-31")}},
       std::nullopt,
       std::nullopt},
      {"IntegerBoundRefused",
       kDeclareItem(closed()),
       {"id", "vf", "vt"},
       {Row{Value::int64(2), Value::int64(42), Value::null()}},
       std::nullopt,
       "row 0 (0-based) of the load, property 'vf': the from bound 42 (INTEGER)" + kKind},
      {"UnreadableTextInAColumnOfDatesRefused",
       kDeclareItem(closed()),
       {"id", "vf", "vt"},
       {Row{Value::int64(2), day("2024-03-01"), Value::null()}, Row{Value::int64(3), day("soon"), Value::null()}},
       std::nullopt,
       "row 1 (0-based) of the load, property 'vf': the from bound 'soon' (STRING)" + kKind},
      {"HalfOpenTimeOnTheToDayRefused",
       kDeclareItem(half_open()),
       {"id", "vf", "vt"},
       {Row{Value::int64(2), day("2024-03-01T10:00:00"), day("2024-03-01")}},
       std::nullopt,
       "row 0 (0-based) of the load, the from bound vf ('2024-03-01 10:00:00') is after the to bound vt "
       "('2024-03-01'), an inverted interval under convention 'half_open'"},
      // The stored to bound (2024-06-01) is what the update leaves where the row gives none.
      {"UpdateKeepsTheStoredToBound",
       kDeclareItem(closed()),
       {"id", "vf", "vt"},
       {Row{Value::int64(1), day("2024-07-01"), Value::null()}},
       std::nullopt,
       "row 0 (0-based) of the load, the from bound vf ('2024-07-01') is after the to bound vt ('2024-06-01'), an "
       "inverted interval under convention 'closed'"},
      {"SumKeepsTheStoredToBound",
       kDeclareItem(closed()),
       {"id", "vf", "vt"},
       {Row{Value::int64(1), day("2024-07-01"), Value::null()}},
       "sum",
       "row 0 (0-based) of the load, the from bound vf ('2024-07-01') is after the to bound vt ('2024-06-01'), an "
       "inverted interval under convention 'closed'"},
      {"ReplaceWritesTheNullToBound",
       kDeclareItem(closed()),
       {"id", "vf", "vt"},
       {Row{Value::int64(1), day("2024-07-01"), Value::null()}},
       "replace",
       std::nullopt},
      {"SkipKeepsEveryStoredValue",
       kDeclareItem(closed()),
       {"id", "vf", "vt"},
       {Row{Value::int64(1), day("2024-09-01"), day("2024-08-01")}},
       "skip",
       std::nullopt},
      {"PreserveKeepsBothStoredBounds",
       kDeclareItem(closed()),
       {"id", "vf", "vt"},
       {Row{Value::int64(1), day("2024-09-01"), day("2024-08-01")}},
       "preserve",
       std::nullopt},
      // The stored from bound (2024-01-01) is kept; item 1 holds no vx, so the row's is taken.
      {"PreserveTakesTheRowsBoundWhereNoneIsStored",
       kDeclareItem(TemporalConfig{"vf", "vx", ValidityConvention::Closed, std::nullopt, {}}),
       {"id", "vf", "vx"},
       {Row{Value::int64(1), day("2024-09-01"), day("2023-01-01")}},
       "preserve",
       "row 0 (0-based) of the load, the from bound vf ('2024-01-01') is after the to bound vx ('2023-01-01'), an "
       "inverted interval under convention 'closed'"},
      // A secondary label that declares its own bounds judges the nodes that carry it.
      {"SecondaryLabelDeclarationJudgesItsNodes",
       [](DirGraph& g) {
         // Declares bounds for the label 'Tracked' and none for 'Item', so the node's own type has
         // nothing to judge it by.
         tessel::testing::declare_node_valid_time(g, "Tracked",
                                                  TemporalConfig{"since", "until", ValidityConvention::Closed, {}, {}});
         const auto node = testing::node_by_id(g, "Item", Value::int64(1));
         ASSERT_TRUE(node.has_value());
         // The label must be on the node before the load. The rows name just the type 'Item', so
         // the declaration can be reached through the stored node alone.
         ASSERT_TRUE(g.add_node_labels(*node, graph_intern(g, "Tracked")));
       },
       {"id", "since", "until"},
       {Row{Value::int64(1), day("2024-05-02"), day("2024-05-01")}},
       std::nullopt,
       "row 0 (0-based) of the load, the from bound since ('2024-05-02') is after the to bound until "
       "('2024-05-01'), an inverted interval under convention 'closed'"},
      {"UndeclaredTypeIsNotJudged",
       [](DirGraph& g) { tessel::testing::declare_node_valid_time(g, "Other", closed()); },
       {"id", "vf", "vt"},
       {Row{Value::int64(2), Value::int64(9), Value::int64(1)}},
       std::nullopt,
       std::nullopt},
  };
  return cases;
}

// The empty-interval cases turn on exact days: 2023-12-31 is one day before 2024-01-01 and is
// accepted as empty, while 2024-02-29 is two days before 2024-03-02, as 2024-03-01 lies between,
// and is refused. In the half-open case a date counts as its midnight, so 10:00 on the same day is
// already past the to bound.
class NodeBatchIntervals : public ::testing::TestWithParam<NodeBatchCase> {};

TEST_P(NodeBatchIntervals, RefusesOrWritesAsTheDeclarationSays) {
  const NodeBatchCase& c = GetParam();
  DirGraph g = DirGraph::new_empty();
  load_base(g);
  // Follows load_base(), so the stored item is put in without being judged.
  c.declare(g);
  // Taken after the declaration, which would otherwise count as a difference.
  const std::string before = testing::graph_state(g);
  const auto result = add_nodes_batch(g, frame(c.columns, c.rows), "Item", "id", std::nullopt, c.mode);
  if (c.refusal) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), *c.refusal);
    // A refusal must write nothing, including the good rows before the bad one: in the first case
    // row 0 is valid and must not be stored.
    EXPECT_EQ(testing::graph_state(g), before);
  } else {
    ASSERT_TRUE(result.has_value()) << result.error();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeBatchIntervals, ::testing::ValuesIn(node_batch_cases()),
                         [](const auto& info) { return info.param.name; });

// Row 1 gives the from bound as a timestamp at midnight and the to bound as a date. Both mean the
// same instant, so the interval is empty despite the different forms. Row 0 is an ordinary
// interval and is left out of the count.
TEST(NodeBatchIntervals, EmptyRowsAreWrittenAndReported) {
  DirGraph g = DirGraph::new_empty();
  tessel::testing::declare_node_valid_time(g, "Item", half_open());
  const auto report = add_nodes_batch(
      g,
      frame({"id", "vf", "vt"}, {Row{Value::int64(1), day("2024-01-01"), day("2024-02-01")},
                                 Row{Value::int64(2), day("2024-03-01T00:00:00"), day("2024-03-01")}}),
      "Item", "id", std::nullopt, std::nullopt);
  ASSERT_TRUE(report.has_value()) << report.error();
  // The empty row is created like the other one; the report is a notice, not a refusal.
  EXPECT_EQ(report->nodes_created, 2u);
  ASSERT_EQ(report->diagnostics.size(), 1u);
  EXPECT_EQ(report->diagnostics[0].message,
            "1 of 2 rows written have an empty interval (half_open) and are valid at no instant; the first is row 1 "
            "(0-based) of the load. They are stored and counted in db.temporal.declarations() as empty_rows.");
}

// What a column of bound texts is stored as: dates, timestamps for every row once one text gives a time of
// day, and the texts themselves when one does not read.
struct ColumnCase {
  std::string name;
  // One value for each row; the position in the list is also the node's id.
  std::vector<Value> from;
  // Asks for a schema that types 'vf' as a timestamp, to show that the schema can decide where the
  // texts alone would give dates.
  bool timestamp_schema = false;
  // The kind name followed by the value, or 'none' where nothing is stored. The kind is part of
  // the text because a date and a timestamp at midnight could otherwise be confused.
  std::vector<std::string> stored;
};

void PrintTo(const ColumnCase& c, std::ostream* out) { *out << c.name; }

class BoundColumnCoercion : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(BoundColumnCoercion, StoresTheColumnAsInstants) {
  const ColumnCase& c = GetParam();
  DirGraph g = DirGraph::new_empty();
  // No 'vt' column is loaded in these cases, so every interval is open at its end and none can be
  // inverted.
  tessel::testing::declare_node_valid_time(g, "Item", closed());
  if (c.timestamp_schema) {
    schema::SchemaDefinition timestamps;
    // The mixed-case spelling is on purpose part of the case: the type name has to be understood
    // in this form for the dates to become timestamps.
    timestamps.node_schemas["Item"].field_types["vf"] = "TimeStamp";
    ASSERT_TRUE(schema::define_schema(g, std::move(timestamps), false).has_value());
  }
  std::vector<Row> rows;
  for (std::size_t i = 0; i < c.from.size(); ++i) rows.push_back(Row{Value::int64(static_cast<std::int64_t>(i)), c.from[i]});
  const auto report = add_nodes_batch(g, frame({"id", "vf"}, std::move(rows)), "Item", "id", std::nullopt, std::nullopt);
  ASSERT_TRUE(report.has_value()) << report.error();
  std::vector<std::string> stored;
  for (std::size_t i = 0; i < c.from.size(); ++i) {
    const auto node = testing::node_by_id(g, "Item", Value::int64(static_cast<std::int64_t>(i)));
    ASSERT_TRUE(node.has_value());
    // Two layers: the outer one says whether the property could be read, the inner one whether the
    // node holds a value. A null row passes the first check and then gives 'none'.
    const auto read = schema::read_checked_property(g, "Item", "vf", *node);
    ASSERT_TRUE(read.has_value());
    stored.push_back(*read ? std::string(datatypes::value_kind_name((*read)->kind())) + " " +
                                 datatypes::value_to_text(**read)
                           : std::string("none"));
  }
  EXPECT_EQ(stored, c.stored);
}

// A date is shown with the kind name 'DateTime', a value with a time of day as 'Timestamp'. The
// second case ends in T00:00:00: a time that is written out counts even when it is midnight, and
// it pulls the plain date in the row before it along, so that the column holds one kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundColumnCoercion,
    ::testing::Values(
        ColumnCase{"DatesStayDates", {day("2024-03-01"), Value::null()}, false,
                   {"DateTime 2024-03-01", "none"}},
        ColumnCase{"OneTimeOfDayMakesEveryRowATimestamp", {day("2024-03-01"), day("2024-03-02T00:00:00")}, false,
                   {"Timestamp 2024-03-01 00:00:00", "Timestamp 2024-03-02 00:00:00"}},
        ColumnCase{"SchemaTimestampMakesDatesTimestamps", {day("2024-03-01")}, true,
                   {"Timestamp 2024-03-01 00:00:00"}}),
    [](const auto& info) { return info.param.name; });

// Relationship loads: the type's declaration for the source type, else its unsourced one.
struct EdgeBatchCase {
  std::string name;
  // Declared in this order on the same relationship type; they may differ in source type.
  std::vector<TemporalConfig> declared;
  std::vector<Row> rows;  // a, b, vf, vt
  // When set, the test stops after checking it, so a case gives either a refusal or a diagnostic,
  // or neither for a load that passes quietly.
  std::optional<std::string> refusal;
  std::optional<std::string> diagnostic;
};

void PrintTo(const EdgeBatchCase& c, std::ostream* out) { *out << c.name; }

class EdgeBatchIntervals : public ::testing::TestWithParam<EdgeBatchCase> {};

TEST_P(EdgeBatchIntervals, RefusesOrWritesAsTheDeclarationSays) {
  const EdgeBatchCase& c = GetParam();
  DirGraph g = DirGraph::new_empty();
  // Both endpoints of every row have to exist, so nodes 1 and 2 are loaded first, without bounds
  // of their own.
  ASSERT_TRUE(add_nodes_batch(g, frame({"id"}, {Row{Value::int64(1)}, Row{Value::int64(2)}}), "P", "id", std::nullopt,
                              std::nullopt)
                  .has_value());
  for (const TemporalConfig& config : c.declared) tessel::testing::declare_relationship_valid_time(g, "KNOWS", config);
  const std::string before = testing::graph_state(g);
  const auto result = add_connections(g, frame({"a", "b", "vf", "vt"}, c.rows), "KNOWS", "P", "a", "P", "b");
  if (c.refusal) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), *c.refusal);
    // As with nodes, a good row ahead of the refused one must not remain in the graph.
    EXPECT_EQ(testing::graph_state(g), before);
    return;
  }
  ASSERT_TRUE(result.has_value()) << result.error();
  // Compared with an empty list when no diagnostic is expected, so an unexpected one fails the
  // test as well.
  EXPECT_EQ(result->diagnostic_messages,
            c.diagnostic ? std::vector<std::string>{*c.diagnostic} : std::vector<std::string>{});
}

// Works on its own copy, which lets closed() be used both with and without a source type.
TemporalConfig from_source(TemporalConfig config, std::string source) {
  config.source_type = std::move(source);
  return config;
}

// The two fallback cases declare an unsourced config with the bounds swapped, from 'vt' to 'vf',
// beside a sourced one the right way round. The row has vf 2024-01-01 and vt 2024-02-01. Its
// source node is a P, so a declaration for P reads it forwards and passes it. A declaration for Q
// does not apply, the swapped one takes over, and the row reads as running from 2024-02-01 back to
// 2024-01-01, which is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeBatchIntervals,
    ::testing::Values(
        EdgeBatchCase{"InvertedRefused",
                      {closed()},
                      {Row{Value::int64(1), Value::int64(2), day("2024-01-01"), day("2024-02-01")},
                       Row{Value::int64(2), Value::int64(1), day("2024-05-01"), day("2024-04-01")}},
                      "row 1 (0-based) of the load, the from bound vf ('2024-05-01') is after the to bound vt "
                      "('2024-04-01'), an inverted interval under convention 'closed'",
                      std::nullopt},
        EdgeBatchCase{"FloatBoundRefused",
                      {closed()},
                      {Row{Value::int64(1), Value::int64(2), Value::null(), Value::float64(2.5)}},
                      "row 0 (0-based) of the load, property 'vt': the to bound 2.5 (FLOAT)" + kKind, std::nullopt},
        // The declaration for source type P decides; the unsourced one would refuse the row.
        EdgeBatchCase{"SourcedDeclarationWins",
                      {TemporalConfig{"vt", "vf", ValidityConvention::Closed, std::nullopt, {}}, from_source(closed(), "P")},
                      {Row{Value::int64(1), Value::int64(2), day("2024-01-01"), day("2024-02-01")}}, std::nullopt,
                      std::nullopt},
        EdgeBatchCase{"OtherSourceFallsBackToTheUnsourced",
                      {TemporalConfig{"vt", "vf", ValidityConvention::Closed, std::nullopt, {}}, from_source(closed(), "Q")},
                      {Row{Value::int64(1), Value::int64(2), day("2024-01-01"), day("2024-02-01")}},
                      "row 0 (0-based) of the load, the from bound vt ('2024-02-01') is after the to bound vf "
                      "('2024-01-01'), an inverted interval under convention 'closed'",
                      std::nullopt},
        EdgeBatchCase{"EmptyRowWrittenAndReported",
                      {half_open()},
                      {Row{Value::int64(1), Value::int64(2), day("2024-01-01"), day("2024-02-01")},
                       Row{Value::int64(2), Value::int64(1), day("2024-03-01"), day("2024-03-01")}},
                      std::nullopt,
                      "1 of 2 rows written have an empty interval (half_open) and are valid at no instant; the first "
                      "is row 1 (0-based) of the load. They are stored and counted in db.temporal.declarations() as "
                      "empty_rows."}),
    [](const auto& info) { return info.param.name; });

// Materialising an ontology gives nodes the labels above their class; a label that declares valid time
// judges each node that gains it.
class LabelMaterialisation : public ::testing::Test {
 protected:
  // Leaves dogs stored under their own class, with the 'Animal' label still to be given. It
  // returns void so that the ASSERT inside it compiles.
  void load(std::vector<Row> dogs) {
    auto store = std::make_shared<ontology::OntologyStore>();
    store->classes["Animal"] = {};
    // Makes 'Animal' the class above 'Dog', and so the label that materialising adds to each dog.
    store->classes["Dog"].is_a = "Animal";
    install_graph_ontology(g, store);
    auto report = add_nodes_batch(g, frame({"id", "born", "died"}, std::move(dogs)), "Dog", "id", std::nullopt,
                                  std::nullopt);
    ASSERT_TRUE(report.has_value()) << report.error();
    // Declared after the load and on 'Animal', so the dogs go in without being judged, inverted
    // intervals included. Materialising is then the first step to hold them against these bounds.
    tessel::testing::declare_node_valid_time(
        g, "Animal", TemporalConfig{"born", "died", ValidityConvention::HalfOpen, std::nullopt, {}});
  }
  // GoogleTest builds a new fixture for each test, so no labels or nodes carry over.
  DirGraph g = DirGraph::new_empty();
};

// Node 1 is valid with an open end and node 2 runs backwards by a month. The message names the
// node by its id, since there is no load and so no row number to give.
TEST_F(LabelMaterialisation, RefusesTheFirstNodeWithAnInvertedIntervalAndAddsNoLabel) {
  load({Row{Value::int64(1), day("2020-01-01"), Value::null()}, Row{Value::int64(2), day("2021-05-01"), day("2021-04-01")}});
  const auto result = dir_graph::materialize_ontology(g, false);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "materializing label 'Animal': node '2', the from bound born ('2021-05-01') is after the to bound died "
            "('2021-04-01'), an inverted interval under convention 'half_open'");
  // Node 1 must not keep the label either: one bad node stops the label for all of them.
  EXPECT_EQ(labelled_node_count(g, "Animal"), 0u);
}

// Equal bounds are empty under the half-open convention, so node 2 gets the label like node 1 and
// a warning is returned with the result.
TEST_F(LabelMaterialisation, WarnsOfEmptyIntervals) {
  load({Row{Value::int64(1), day("2020-01-01"), Value::null()}, Row{Value::int64(2), day("2021-05-01"), day("2021-05-01")}});
  const auto result = dir_graph::materialize_ontology(g, false);
  ASSERT_TRUE(result.has_value()) << result.error();
  // One entry, for 'Animal', the single label above 'Dog'.
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ((*result)[0].added, 2u);
  // The wording differs from that of a batch load: it explains the convention and points to a node
  // id in place of a row.
  EXPECT_EQ((*result)[0].warnings,
            std::vector<std::string>{"1 of 2 rows written have an empty interval under convention 'half_open' (the "
                                     "from bound equals the to bound) and are valid at no instant; the first is node "
                                     "'2'. They are stored and counted in db.temporal.declarations() as empty_rows."});
}

}  // namespace
}  // namespace tessel::graph::mutation
