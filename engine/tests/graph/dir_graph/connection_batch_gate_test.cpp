/*
 * Tests the gate that judges a whole batch of relationship rows before they are written, along
 * with the value merging it depends on. A test sets up a constraint or an ontology, builds a batch
 * over a small table of cells and reads the outcome: a list of warnings when the batch passes, or
 * one message when it is refused. Rows are judged on the values the relationships would end up
 * with, so the conflict mode and any edges already stored can change the verdict. The merge rules
 * are therefore also tested alone, without a graph, down to sums at the limits of Int64.
 */
#include "graph/dir_graph/connection_batch_gate.hpp"

#include <gtest/gtest.h>

#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/storage/backend_reads.hpp"
#include "support/graph_fixture.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using ontology::Enforcement;
using Props = tessel::testing::GraphFixture::Props;
using Row = std::vector<std::optional<Value>>;

// The batch table: rows of optional cells; counts the cells the gate reads.
class Table : public CellReader {
 public:
  explicit Table(std::vector<Row> rows) : rows_(std::move(rows)) {}
  // A row or column outside the table reads as no value, just like an empty cell. That is
  // different from a cell holding a null Value, which is present.
  std::optional<Value> cell(std::uint64_t row, std::size_t column) const override {
    ++reads;
    if (row >= rows_.size() || column >= rows_[row].size()) return std::nullopt;
    return rows_[row][column];
  }
  // Mutable because cell() is const; it lets a test prove that the gate looked at no cell.
  mutable std::size_t reads = 0;

 private:
  std::vector<Row> rows_;
};

// Shared setup: three Person nodes with ids 0 to 2 and one City with id 10. The tests refer to
// them by node index, as resolved rows do.
class ConnectionBatchGate : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) people.push_back(fixture.node("Person", Value::int64(i)));
    city = fixture.node("City", Value::int64(10));
  }
  // Stores a KNOWS edge through the fixture, as data that was there before the batch. Without a
  // value the property is left out, not stored as null.
  void add_edge(NodeIndex from, NodeIndex to, std::optional<Value> since = std::nullopt) {
    fixture.edge(from, to, "KNOWS", since ? Props{{"since", *since}} : Props{});
  }
  // Builds a KNOWS batch that reads "since" from column 0. The batch keeps only the table's
  // address, so the table must outlive it. The conflict mode, write mode and source type stay at
  // their defaults until a test sets them.
  ConnectionBatch batch(const Table& table, std::vector<ResolvedRow> rows) {
    ConnectionBatch b;
    b.target_type = "Person";
    b.connection_type = "KNOWS";
    b.cells = &table;
    b.property_columns = {{"since", 0}};
    b.resolved_rows = std::move(rows);
    return b;
  }
  // Installs a fresh ontology holding only this declaration, so a second call replaces the first.
  // The declaration is taken by value, which lets a test change its own copy and declare it again.
  void declare(ontology::RelationshipDecl decl) {
    auto store = std::make_shared<ontology::OntologyStore>();
    store->classes["Person"] = {};
    store->classes["City"] = {};
    store->relationships["KNOWS"] = std::move(decl);
    fixture.ontology(std::move(store));
  }
  std::size_t edge_count() const { return storage::storage_edge_count(graph_backend(g)); }

  tessel::testing::GraphFixture fixture;
  // Refers into the fixture and so has to be declared after it, since members are initialized in
  // order of declaration.
  DirGraph& g = fixture.graph();
  std::vector<NodeIndex> people;
  NodeIndex city = 0;
};

// Expected both when the value is null and when the row has none.
const std::string kSinceMissing =
    "a relationship of type 'KNOWS' must have the property 'since' \u2014 the NOT NULL constraint on KNOWS.since "
    "rejects the write. Supply a non-null 'since', or drop the constraint.";

TEST_F(ConnectionBatchGate, UnconstrainedTypesReadNothing) {
  // The constraint is on LIKES while the batch writes KNOWS, so the gate has nothing to judge and
  // must not read the table.
  fixture.rel_not_null("LIKES", "since");
  const Table table({{std::nullopt}});
  const auto result = check_connection_batch(g, batch(table, {{0, people[0], people[1]}}));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
  EXPECT_EQ(table.reads, 0u);
}

TEST_F(ConnectionBatchGate, RefusedBatchWritesNothingAndKeepsTheViolation) {
  fixture.rel_not_null("KNOWS", "since");
  const Table table({{Value::int64(2000)}, {Value::null()}});
  const std::size_t edges_before = edge_count();
  // The first row meets the constraint and the second holds null. One bad row refuses the whole
  // batch, and the message is also kept in the graph's slot for the last violation.
  const auto result = check_connection_batch(g, batch(table, {{0, people[0], people[1]}, {1, people[1], people[2]}}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kSinceMissing);
  EXPECT_EQ(dir_graph::graph_last_violation_slot(g)->message, kSinceMissing);
  EXPECT_EQ(edge_count(), edges_before);
}

TEST_F(ConnectionBatchGate, MergedRowsAreJudgedOnMergedValues) {
  fixture.rel_not_null("KNOWS", "since");
  const Table table({{Value::int64(2000)}, {std::nullopt}});
  // Both rows link the same two people, so under merging they end up as one edge.
  auto b = batch(table, {{0, people[0], people[1]}, {1, people[0], people[1]}});
  b.conflict_mode = ConflictHandling::Update;
  EXPECT_TRUE(check_connection_batch(g, b).has_value());  // the second row keeps the first row's value
  b.edge_write_mode = EdgeWriteMode::EdgePerRow;
  // With an edge per row the second row can no longer inherit 2000 from the first, and its missing
  // value breaks the constraint.
  EXPECT_EQ(check_connection_batch(g, b).error(), kSinceMissing);
  // Goes back to merging, so that the temporal flag alone causes the next refusal.
  b.edge_write_mode = EdgeWriteMode::MergeByEndpoints;
  b.has_temporal_declarations = true;  // every row is its own edge version
  EXPECT_FALSE(check_connection_batch(g, b).has_value());
}

TEST_F(ConnectionBatchGate, SkipIsJudgedOnTheExistingEdge) {
  fixture.rel_not_null("KNOWS", "since");
  add_edge(people[0], people[1], Value::int64(1999));
  const Table table({{std::nullopt}});
  auto b = batch(table, {{0, people[0], people[1]}});
  // Skip keeps the stored 1999, so the empty cell does no harm. Replace below takes the row as it
  // is and would leave the edge without "since".
  b.conflict_mode = ConflictHandling::Skip;
  EXPECT_TRUE(check_connection_batch(g, b).has_value());
  b.conflict_mode = ConflictHandling::Replace;
  EXPECT_FALSE(check_connection_batch(g, b).has_value());
}

TEST_F(ConnectionBatchGate, SumIsJudgedOnTheSum) {
  fixture.rel_property_type("KNOWS", "since", schema::PropertyType::Integer);
  add_edge(people[0], people[1], Value::int64(3));
  const Table table({{Value::float64(2.5)}});
  auto b = batch(table, {{0, people[0], people[1]}});
  // The stored 3 and the new 2.5 make 5.5, a FLOAT, which an INTEGER constraint rejects even
  // though the stored value was an integer.
  b.conflict_mode = ConflictHandling::Sum;
  const auto result = check_connection_batch(g, b);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "a relationship of type 'KNOWS' must have a value of type INTEGER for the property 'since', but the write "
            "supplies FLOAT \u2014 the PROPERTY TYPE constraint on KNOWS.since rejects it. Supply a value of type "
            "INTEGER, or drop the constraint.");
  // Setting the type again replaces the INTEGER constraint; the same batch then passes.
  fixture.rel_property_type("KNOWS", "since", schema::PropertyType::Float);
  EXPECT_TRUE(check_connection_batch(g, b).has_value());
}

TEST(MergeRowValues, SumRules) {
  // Merges a single row value with a single stored value and returns the result. The final true
  // says that there is a relationship to merge with.
  const auto sum = [](std::optional<Value> row, std::optional<Value> current) {
    return merge_row_values(ConflictHandling::Sum, {std::move(row)}, {std::move(current)}, true).value()[0];
  };
  EXPECT_EQ(sum(Value::float64(2.5), Value::int64(3)), Value::float64(5.5));
  // A number and a text cannot be added, so the new value is taken.
  EXPECT_EQ(sum(Value::int64(2), Value::string("a")), Value::int64(2));
  // The sum lands exactly on the Int64 maximum, which still fits.
  EXPECT_EQ(sum(Value::int64(std::numeric_limits<std::int64_t>::max() - 1), Value::int64(1)),
            Value::int64(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(sum(std::nullopt, Value::int64(4)), Value::int64(4));
  EXPECT_EQ(merge_row_values(ConflictHandling::Preserve, {Value::int64(1)}, {std::nullopt}, true).value()[0],
            Value::int64(1));
  // With nothing to merge into, the list of stored values may be empty and even Skip takes the
  // row's value.
  EXPECT_EQ(merge_row_values(ConflictHandling::Skip, {Value::int64(1)}, {}, false).value()[0], Value::int64(1));
}

// One property of one row merged with the value stored on the relationship it addresses; none stands for an
// absent value (no cell, or no stored value).
struct MergeModeCase {
  std::string name;
  ConflictHandling mode;
  std::optional<Value> row;
  std::optional<Value> stored;
  // False when the row meets no existing relationship. The stored value is then ignored: Preserve
  // with 1 in the row and 2 stored gives 1.
  bool merges;
  std::optional<Value> merged;
};

void PrintTo(const MergeModeCase& c, std::ostream* out) { *out << c.name; }

class MergeRowValuesByMode : public ::testing::TestWithParam<MergeModeCase> {};

TEST_P(MergeRowValuesByMode, ChoosesOrCombinesTheValues) {
  const MergeModeCase& c = GetParam();
  const auto merged = merge_row_values(c.mode, {c.row}, {c.stored}, c.merges);
  // Stops here on a refused sum, since the lines below read the merged list.
  ASSERT_TRUE(merged.has_value()) << "sum overflow at " << merged.error().position;
  ASSERT_EQ(merged->size(), 1u);
  EXPECT_EQ((*merged)[0], c.merged);
}

// Absent and null behave differently. Under Update a null overwrites the stored 2, while an absent
// value keeps it; under Replace an absent value stays absent and the stored 2 is lost.
INSTANTIATE_TEST_SUITE_P(
    Modes, MergeRowValuesByMode,
    ::testing::Values(
        MergeModeCase{"ReplaceTakesTheNewValue", ConflictHandling::Replace, Value::int64(1), Value::int64(2), true,
                      Value::int64(1)},
        MergeModeCase{"ReplaceLeavesAnAbsentValueAbsent", ConflictHandling::Replace, std::nullopt, Value::int64(2),
                      true, std::nullopt},
        MergeModeCase{"SkipKeepsTheStoredValue", ConflictHandling::Skip, Value::int64(1), Value::int64(2), true,
                      Value::int64(2)},
        MergeModeCase{"UpdateTakesAPresentNewValue", ConflictHandling::Update, Value::int64(1), Value::int64(2), true,
                      Value::int64(1)},
        MergeModeCase{"UpdateTakesANullNewValue", ConflictHandling::Update, Value::null(), Value::int64(2), true,
                      Value::null()},
        MergeModeCase{"UpdateKeepsTheStoredValueWhenNoneIsNew", ConflictHandling::Update, std::nullopt,
                      Value::int64(2), true, Value::int64(2)},
        MergeModeCase{"PreserveNeverOverwrites", ConflictHandling::Preserve, Value::int64(1), Value::int64(2), true,
                      Value::int64(2)},
        MergeModeCase{"PreserveFillsAMissingValue", ConflictHandling::Preserve, Value::int64(1), std::nullopt, true,
                      Value::int64(1)},
        MergeModeCase{"SumOfIntegerAndFloat", ConflictHandling::Sum, Value::float64(2.5), Value::int64(2), true,
                      Value::float64(4.5)},
        MergeModeCase{"SumOfTwoFloats", ConflictHandling::Sum, Value::float64(0.25), Value::float64(0.5), true,
                      Value::float64(0.75)},
        MergeModeCase{"SumOfTwoTextsTakesTheNewOne", ConflictHandling::Sum, Value::string("b"), Value::string("a"),
                      true, Value::string("b")},
        MergeModeCase{"SumWithOnlyTheStoredValue", ConflictHandling::Sum, std::nullopt, Value::int64(3), true,
                      Value::int64(3)},
        MergeModeCase{"NothingStoredTakesTheNewValueUnderSkip", ConflictHandling::Skip, Value::int64(1),
                      std::nullopt, false, Value::int64(1)},
        MergeModeCase{"NothingStoredTakesTheNewValueUnderPreserve", ConflictHandling::Preserve, Value::int64(1),
                      Value::int64(2), false, Value::int64(1)}),
    [](const ::testing::TestParamInfo<MergeModeCase>& info) { return info.param.name; });

// Two operands whose sum falls outside Int64: the value already stored and the one the row adds.
struct SumOverflowCase {
  std::string name;
  std::int64_t current;
  std::int64_t row;
};

void PrintTo(const SumOverflowCase& c, std::ostream* out) { *out << c.name; }

class MergeRowValuesSumOverflow : public ::testing::TestWithParam<SumOverflowCase> {};

// A total outside Int64 is refused with the value's position and both operands, never stored wrapped.
TEST_P(MergeRowValuesSumOverflow, IsRefusedNotWrapped) {
  const SumOverflowCase& c = GetParam();
  // The first property adds up to 8 without trouble, so the reported position 1 must point to the
  // second one.
  const auto merged = merge_row_values(ConflictHandling::Sum, {Value::int64(7), Value::int64(c.row)},
                                       {Value::int64(1), Value::int64(c.current)}, true);
  ASSERT_FALSE(merged.has_value());
  EXPECT_EQ(merged.error().position, 1u);
  EXPECT_EQ(merged.error().current, c.current);
  EXPECT_EQ(merged.error().row, c.row);
}

// The last case overflows although neither operand is near the limit: 2^62 + 2^62 is 2^63, one
// more than the maximum of 2^63 - 1.
INSTANTIATE_TEST_SUITE_P(
    Bounds, MergeRowValuesSumOverflow,
    ::testing::Values(SumOverflowCase{"AboveMax", std::numeric_limits<std::int64_t>::max(), 1},
                      SumOverflowCase{"BelowMin", std::numeric_limits<std::int64_t>::min(), -1},
                      SumOverflowCase{"TwoLargeHalves", std::int64_t{1} << 62, std::int64_t{1} << 62}),
    [](const ::testing::TestParamInfo<SumOverflowCase>& info) { return info.param.name; });

TEST(SumOverflowMessage, NamesTheRowThePropertyAndBothOperands) {
  // The row number and property name come from the caller. The stored operand is printed first,
  // then the row's, so the minimum stands before -3.
  EXPECT_EQ(sum_overflow_message(4, "w", SumOverflow{0, std::numeric_limits<std::int64_t>::min(), -3}),
            "row 4 (0-based) of the load, property 'w': conflict_handling 'sum': -9223372036854775808 + -3 does not "
            "fit in Int64; nothing was written");
}

TEST_F(ConnectionBatchGate, SumOverflowRefusesTheBatch) {
  add_edge(people[0], people[1], Value::int64(std::numeric_limits<std::int64_t>::max()));
  fixture.rel_property_type("KNOWS", "since", schema::PropertyType::Integer);
  const Table table({{Value::int64(1)}});
  auto b = batch(table, {{0, people[0], people[1]}});
  // The stored edge already holds the Int64 maximum, so adding 1 cannot fit. The refusal is the
  // overflow message, with the position in the row turned into the property name "since".
  b.conflict_mode = ConflictHandling::Sum;
  const auto result = check_connection_batch(g, b);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "row 0 (0-based) of the load, property 'since': conflict_handling 'sum': 9223372036854775807 + 1 does "
            "not fit in Int64; nothing was written");
}

TEST_F(ConnectionBatchGate, CardinalityMaximumCountsExistingAndNewEdges) {
  ontology::RelationshipDecl decl;
  decl.domain = "Person";
  // No minimum and a maximum of 2, which the two edges added below already reach for people[0].
  decl.cardinality = ontology::CardinalityDecl{std::nullopt, 2};
  decl.enforcement = Enforcement::Error;
  declare(decl);
  add_edge(people[0], people[1]);
  add_edge(people[0], people[2]);
  const Table table({{std::nullopt}});
  // A row to an already linked target adds no edge under merging.
  EXPECT_TRUE(check_connection_batch(g, batch(table, {{0, people[0], people[1]}})).has_value());
  // A link from people[0] to itself is a new target, so the node would hold 2 + 1 = 3 edges.
  const auto refused = check_connection_batch(g, batch(table, {{0, people[0], people[0]}}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "ontology violation (cardinality): a 'Person' node would hold 3 'KNOWS' relationships, above the declared "
            "maximum of 2 (enforcement: error)");

  // At warning level the same batch passes, and the message counts the source nodes above the
  // maximum, not the edges.
  decl.enforcement = Enforcement::Warn;
  declare(decl);
  const auto warned = check_connection_batch(g, batch(table, {{0, people[0], people[0]}}));
  ASSERT_TRUE(warned.has_value());
  EXPECT_EQ(*warned, (std::vector<std::string>{"ontology warning (cardinality): 1 source node above the declared "
                                               "maximum of 'KNOWS' relationships (enforcement: warn)"}));
}

TEST_F(ConnectionBatchGate, DomainIsJudgedOncePerBatchWithTheRowCount) {
  ontology::RelationshipDecl decl;
  decl.domain = "Person";
  decl.enforcement = Enforcement::Warn;
  declare(decl);
  const Table table({{std::nullopt}, {std::nullopt}, {std::nullopt}});
  auto b = batch(table, {{0, city, people[0]}, {1, city, people[1]}});
  // This row carries id values in place of node indices, and id 99 belongs to no node of the
  // fixture. With the source type given for the batch, it still counts: two resolved rows and this
  // one make 3.
  b.unresolved_rows = {{Value::int64(99), 2, Value::int64(1)}};
  b.source_type = "City";
  EXPECT_EQ(check_connection_batch(g, b).value(),
            (std::vector<std::string>{
                "ontology warning (domain): 3 relationships on 'KNOWS' break(s) the declaration (enforcement: warn)"}));

  // Without a known source type the nodes' own types are judged; unresolved rows are not.
  b.source_type.reset();
  EXPECT_EQ(check_connection_batch(g, b).value(),
            (std::vector<std::string>{
                "ontology warning (domain): 2 relationships on 'KNOWS' break(s) the declaration (enforcement: warn)"}));

  // An override for one rule wins over the declaration's general level, so the domain now refuses
  // while the rest stays at Warn. The refusal names the offending type and gives no row count.
  decl.enforcement_overrides["domain"] = Enforcement::Error;
  declare(decl);
  EXPECT_EQ(check_connection_batch(g, b).error(),
            "ontology violation (domain): relationship 'KNOWS' has a source of type 'City', outside the declared "
            "domain 'Person' (enforcement: error)");
}

TEST_F(ConnectionBatchGate, RequiredPropertiesOfTheOntologyRefuseAtErrorLevel) {
  ontology::RelationshipDecl decl;
  decl.required_properties = {"since"};
  decl.enforcement = Enforcement::Error;
  declare(decl);
  const Table table({{Value::int64(1)}, {std::nullopt}});
  // Only the second row lacks "since", and that is enough to refuse the batch.
  const auto result = check_connection_batch(g, batch(table, {{0, people[0], people[1]}, {1, people[1], people[2]}}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "ontology violation (required_property): relationship 'KNOWS' requires property 'since' (enforcement: "
            "error)");
  // Ontology refusals land in the same slot as those of plain constraints.
  EXPECT_EQ(dir_graph::graph_last_violation_slot(g)->message, result.error());
}


// One edge with one possible exemption. The edge has either a real source node or just a source
// type named by the batch.
struct ExemptCase {
  const char* name;
  // The rule to excuse, used as the key in the declaration's exempt map.
  const char* exempt_check;
  std::optional<Value> since;
  const char* source;      // the source node's type
  bool batch_names_source;  // the batch names the source type and its one row has unresolved endpoints
  const char* refusal;     // empty when the edge passes
};

void PrintTo(const ExemptCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kRequiredRefusal =
    "ontology violation (required_property): relationship 'KNOWS' requires property 'since' (enforcement: error)";
constexpr const char* kTypeRefusal =
    "ontology violation (property_type): relationship 'KNOWS' property 'since' must be of type 'int' (enforcement: "
    "error)";

// Uses WithParamInterface because ConnectionBatchGate already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class ExemptSources : public ConnectionBatchGate, public ::testing::WithParamInterface<ExemptCase> {};

// Person is exempt; Employee descends from it; City does not. An exemption excuses one rule only.
TEST_P(ExemptSources, ExcuseTheListedClassesAndTheirDescendants) {
  const ExemptCase& c = GetParam();
  auto store = std::make_shared<ontology::OntologyStore>();
  ontology::ClassDecl employee;
  // This link is what lets Employee share an exemption that lists only Person.
  employee.is_a = "Person";
  store->classes = {{"Person", {}}, {"Employee", employee}, {"City", {}}};
  ontology::RelationshipDecl decl;
  decl.required_properties = {"since"};
  decl.property_types = {{"since", "int"}};
  decl.enforcement = Enforcement::Error;
  // "Robot" is not declared as a class in this ontology; listing it must not stop the entry for
  // Person from working.
  decl.exempt = {{c.exempt_check, {"Robot", "Person"}}};
  store->relationships["KNOWS"] = decl;
  fixture.ontology(std::move(store));

  const Table table({{c.since}});
  auto b = batch(table, {});
  // With no resolved rows there is no source node to look at, so the exemption has to be decided
  // from the batch's source type.
  if (c.batch_names_source) {
    b.source_type = c.source;
    b.unresolved_rows = {{Value::int64(99), 0, Value::int64(1)}};
  } else {
    // The source is a new node with id 50, which no node from SetUp uses.
    const NodeIndex source = fixture.node(c.source, Value::int64(50));
    b.resolved_rows = {{0, source, people[1]}};
  }
  const auto result = check_connection_batch(g, b);
  // An empty text in the case means that the edge has to pass.
  if (*c.refusal == '\0') {
    EXPECT_TRUE(result.has_value()) << result.error();
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.refusal);
  }
}

// The text "x" breaks the type 'int', while a missing value breaks only the required property.
// OtherRuleStillJudged pairs "x" with a Person exempt from required properties, and the type rule
// still refuses it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExemptSources,
    ::testing::Values(
        ExemptCase{"RequiredListedClass", "required_properties", std::nullopt, "Person", false, ""},
        ExemptCase{"RequiredDescendant", "required_properties", std::nullopt, "Employee", false, ""},
        ExemptCase{"RequiredOtherClass", "required_properties", std::nullopt, "City", false, kRequiredRefusal},
        ExemptCase{"TypesListedClass", "property_types", Value::string("x"), "Person", false, ""},
        ExemptCase{"TypesDescendant", "property_types", Value::string("x"), "Employee", false, ""},
        ExemptCase{"TypesOtherClass", "property_types", Value::string("x"), "City", false, kTypeRefusal},
        ExemptCase{"OtherRuleStillJudged", "required_properties", Value::string("x"), "Person", false,
                   kTypeRefusal},
        ExemptCase{"BatchTypeDescendant", "property_types", Value::string("x"), "Employee", true, ""},
        ExemptCase{"BatchTypeOtherClass", "property_types", Value::string("x"), "City", true, kTypeRefusal}),
    test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::dir_graph
