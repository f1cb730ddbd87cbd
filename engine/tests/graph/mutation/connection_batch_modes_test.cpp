/*
 * Checks what a load of edges does when it meets edges that already exist, under each conflict
 * mode, and what it reports. The fixture makes a first load of CALLS, and tests built on it send a
 * second table that meets some of those pairs and may add others. Other tests start from an empty
 * graph to check the merging of single values under "sum", the recorded metadata and the skipping
 * of rows with Null ids. Results are read back as sorted edge lines and as counts in the report.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "edge_fixture.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/schema/connection_type_info.hpp"

namespace tessel::graph::mutation {
namespace {

using testing::edge;
using testing::frame;
using testing::i;
using testing::Props;
using testing::Row;
using testing::s;

// Functions 1..3 and modules "x", "y", with a first load of CALLS: 1->x {w=1, tag=a} and 2->y {w=5}.
class ConnectionGraph : public ::testing::Test {
 protected:
  // GoogleTest runs this before each test on a new fixture object, so no test sees the edges of
  // another. A fatal failure here also keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(add_nodes(graph, frame({"code", "name"}, {Row{i(1), s("one")}, Row{i(2), s("two")}, Row{i(3), s("three")}}),
                          "Fn", "code", "name"));
    ASSERT_TRUE(add_nodes(graph, frame({"key"}, {Row{s("x")}, Row{s("y")}}), "Mod", "key"));
    // Being the first load of CALLS, it makes the loads in the tests later ones, which merge into
    // the edges they meet. The Null tag in the second row leaves 2->y without that key.
    const auto first = add_connections(graph,
                                       frame({"from", "to", "w", "tag"},
                                             {Row{i(1), s("x"), i(1), s("a")}, Row{i(2), s("y"), i(5), Value::null()}}),
                                       "CALLS", "Fn", "from", "Mod", "to");
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_EQ(first->connections_created, 2u);
  }

  DirGraph graph = DirGraph::new_empty();
};

// The mode of the second load and the full listing of edges it must leave, including those it does
// not touch.
struct ConnectionModeCase {
  std::string name;
  // Empty means that the caller names no mode, which must give the same result as "update".
  std::optional<std::string> mode;
  std::vector<std::string> edges;
  std::uint64_t created = 0;
  std::uint64_t updated = 0;
};

void PrintTo(const ConnectionModeCase& c, std::ostream* out) { *out << c.name; }

// The fixture already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ConnectionBatchModes : public ConnectionGraph, public ::testing::WithParamInterface<ConnectionModeCase> {};

// A second load meets the edge 1->x and adds a new one from 3: each mode decides what the met edge holds.
TEST_P(ConnectionBatchModes, SecondLoadAppliesTheModeToTheEdgeItMeets) {
  const ConnectionModeCase& c = GetParam();
  // The first row meets 1->x with a new w, an added note and no tag, so keeping, overwriting,
  // adding and dropping a key can be told apart on one edge.
  const auto report = add_connections(graph,
                                      frame({"from", "to", "w", "note"},
                                            {Row{i(1), s("x"), i(2), s("n")}, Row{i(3), s("x"), i(7), Value::null()}}),
                                      "CALLS", "Fn", "from", "Mod", "to", std::nullopt, std::nullopt, c.mode);
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(testing::edge_lines(graph), c.edges);
  EXPECT_EQ(report->connections_created, c.created);
  EXPECT_EQ(report->connections_updated, c.updated);
  // Holds under "skip" too: a row that leaves its met edge unchanged is not counted as a skipped
  // row, only missing from the updated count.
  EXPECT_EQ(report->rows_skipped, 0u);
  EXPECT_EQ(report->operation, "add_connections");
}

// The met edge holds {w=1, tag=a} and the row brings {w=2, note=n}. Update gives w=2 and keeps
// tag; replace gives w=2 and loses tag; skip changes nothing; preserve keeps w=1 and adds note;
// sum gives w=1+2=3 and keeps tag.
const std::vector<ConnectionModeCase>& connection_mode_cases() {
  // The second load does not name 2->y, so this line is the same in every mode.
  const std::string two_y = edge("CALLS", "Fn", i(2), "Mod", s("y"), {{"w", i(5)}});
  // A new edge is written alike in every mode, and its Null note leaves no key behind.
  const std::string three_x = edge("CALLS", "Fn", i(3), "Mod", s("x"), {{"w", i(7)}});
  const auto one_x = [](Props p) { return edge("CALLS", "Fn", i(1), "Mod", s("x"), std::move(p)); };
  static const std::vector<ConnectionModeCase> cases{
      {"UpdateByDefault", std::nullopt, {one_x({{"note", s("n")}, {"tag", s("a")}, {"w", i(2)}}), two_y, three_x}, 1, 1},
      {"Update", "update", {one_x({{"note", s("n")}, {"tag", s("a")}, {"w", i(2)}}), two_y, three_x}, 1, 1},
      {"ReplaceDropsKeysTheRowLacks", "replace", {one_x({{"note", s("n")}, {"w", i(2)}}), two_y, three_x}, 1, 1},
      {"SkipKeepsTheMetEdge", "skip", {one_x({{"tag", s("a")}, {"w", i(1)}}), two_y, three_x}, 1, 0},
      {"PreserveOnlyAddsNewKeys", "preserve", {one_x({{"note", s("n")}, {"tag", s("a")}, {"w", i(1)}}), two_y, three_x},
       1, 1},
      {"SumAddsIntegers", "sum", {one_x({{"note", s("n")}, {"tag", s("a")}, {"w", i(3)}}), two_y, three_x}, 1, 1},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes, ConnectionBatchModes, ::testing::ValuesIn(connection_mode_cases()),
                         [](const ::testing::TestParamInfo<ConnectionModeCase>& info) { return info.param.name; });

// The value held by the edge, the value of the row that meets it, and the value left after the
// merge.
struct SumCase {
  std::string name;
  Value stored;
  Value row;
  Value expected;
};

void PrintTo(const SumCase& c, std::ostream* out) { *out << c.name; }

class ConnectionBatchSum : public ::testing::TestWithParam<SumCase> {};

// "sum" adds numbers of the two integer and float kinds and takes the row's value for anything else.
TEST_P(ConnectionBatchSum, MergesTheStoredAndTheRowValue) {
  const SumCase& c = GetParam();
  DirGraph graph = DirGraph::new_empty();
  ASSERT_TRUE(add_nodes(graph, frame({"id"}, {Row{i(1)}, Row{i(2)}}), "N", "id"));
  // The first load puts the stored value on the edge; without it the next load would meet nothing
  // to add to.
  ASSERT_TRUE(add_connections(graph, frame({"a", "b", "v"}, {Row{i(1), i(2), c.stored}}), "E", "N", "a", "N", "b"));
  const auto report =
      add_connections(graph, frame({"a", "b", "v"}, {Row{i(1), i(2), c.row}}), "E", "N", "a", "N", "b", std::nullopt,
                      std::nullopt, "sum");
  ASSERT_TRUE(report.has_value()) << report.error();
  // Comparing the whole listing also shows that the second load added no parallel edge.
  EXPECT_EQ(testing::edge_lines(graph), std::vector<std::string>{edge("E", "N", i(1), "N", i(2), {{"v", c.expected}})});
}

// Two integers stay an integer, while a float on either side makes the sum a float: 2 + 3.5 = 5.5.
// INT64_MAX - 1 plus 1 lands exactly on the largest Int64 and must still be accepted.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConnectionBatchSum,
    ::testing::Values(SumCase{"IntPlusInt", i(2), i(3), i(5)},
                      SumCase{"IntPlusFloat", i(2), Value::float64(3.5), Value::float64(5.5)},
                      SumCase{"FloatPlusInt", Value::float64(0.5), i(2), Value::float64(2.5)},
                      SumCase{"StringTakesTheRow", i(2), s("many"), s("many")},
                      SumCase{"NegativeIntegers", i(-4), i(-6), i(-10)},
                      SumCase{"LargestInt", i(INT64_MAX - 1), i(1), i(INT64_MAX)}),
    [](const ::testing::TestParamInfo<SumCase>& info) { return info.param.name; });

// Loading the same rows twice under "update" merges into the existing edges: no edge is added.
TEST_F(ConnectionGraph, ReloadingTheSameRowsAddsNoEdge) {
  // These are the rows that SetUp loaded, in the same order and with no mode given.
  const auto again = add_connections(graph,
                                     frame({"from", "to", "w", "tag"},
                                           {Row{i(1), s("x"), i(1), s("a")}, Row{i(2), s("y"), i(5), Value::null()}}),
                                     "CALLS", "Fn", "from", "Mod", "to");
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(again->connections_created, 0u);
  // A met edge counts as updated even when the row brings the values it already holds.
  EXPECT_EQ(again->connections_updated, 2u);
  EXPECT_EQ(testing::edge_lines(graph).size(), 2u);
}

// Within one load that is not a first load, a repeated pair merges into the edge the first row made.
TEST_F(ConnectionGraph, RepeatedPairInOneLaterLoadMergesUnderSum) {
  // The pair 3->y is new: its first row makes the edge with 4 and its second adds 6, giving 10.
  // The pair 1->x was there with 1 and becomes 11.
  const auto report = add_connections(
      graph, frame({"from", "to", "w"}, {Row{i(3), s("y"), i(4)}, Row{i(3), s("y"), i(6)}, Row{i(1), s("x"), i(10)}}),
      "CALLS", "Fn", "from", "Mod", "to", std::nullopt, std::nullopt, "sum");
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(testing::edge_lines(graph),
            (std::vector<std::string>{edge("CALLS", "Fn", i(1), "Mod", s("x"), {{"tag", s("a")}, {"w", i(11)}}),
                                      edge("CALLS", "Fn", i(2), "Mod", s("y"), {{"w", i(5)}}),
                                      edge("CALLS", "Fn", i(3), "Mod", s("y"), {{"w", i(10)}})}));
  EXPECT_EQ(report->connections_created, 1u);
  // Counts rows that merged, whether into an edge from before the load or one made earlier in it:
  // the second 3->y row and the 1->x row.
  EXPECT_EQ(report->connections_updated, 2u);
}

// Metadata records the endpoint types and the kinds of properties that received a value; a column that is
// Null in every row is neither interned nor recorded.
TEST(ConnectionBatchMetadata, RecordsEndpointTypesAndWrittenPropertyKinds) {
  DirGraph graph = DirGraph::new_empty();
  ASSERT_TRUE(add_nodes(graph, frame({"id"}, {Row{i(1)}, Row{i(2)}}), "A", "id"));
  ASSERT_TRUE(add_nodes(graph, frame({"id"}, {Row{s("b")}}), "B", "id"));
  const auto report = add_connections(
      graph, frame({"src", "dst", "weight", "never"}, {Row{i(1), s("b"), Value::float64(0.5), Value::null()},
                                                      Row{i(2), s("b"), Value::float64(1.5), Value::null()}}),
      "LINKS", "A", "src", "B", "dst");
  ASSERT_TRUE(report.has_value()) << report.error();
  // Only weight counts, although the table has two columns besides the ids.
  EXPECT_EQ(report->property_keys, 1u);
  const auto it = graph_connection_type_metadata(graph)->find("LINKS");
  // Fatal, because the lines below read through the iterator.
  ASSERT_NE(it, graph_connection_type_metadata(graph)->end());
  EXPECT_TRUE(it->second.source_types.contains("A"));
  EXPECT_TRUE(it->second.target_types.contains("B"));
  ASSERT_EQ(it->second.property_types.size(), 1u);
  EXPECT_EQ(it->second.property_types.at("weight"), "Float64");
  // from_name gives the key for a name without entering it in the interner, so asking for it here
  // does not itself create the entry.
  EXPECT_FALSE(graph_interner(graph).try_resolve(storage::InternedKey::from_name("never")).has_value());
}

// Null ids skip their rows; a row with both ids Null counts once, as a source null.
TEST(ConnectionBatchNullIds, CountsAndWarnsPerSide) {
  DirGraph graph = DirGraph::new_empty();
  ASSERT_TRUE(add_nodes(graph, frame({"id"}, {Row{i(1)}, Row{i(2)}}), "N", "id"));
  // The first row has both ids Null, the next two lack only the target, and the last is whole: 1 +
  // 2 = 3 rows skipped and one edge made.
  const auto report = add_connections(graph,
                                      frame({"a", "b"}, {Row{Value::null(), Value::null()}, Row{i(1), Value::null()},
                                                         Row{i(1), Value::null()}, Row{i(1), i(2)}}),
                                      "E", "N", "a", "N", "b");
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->rows_skipped, 3u);
  EXPECT_EQ(report->connections_created, 1u);
  // The source warning comes first, and each names the column of the table, not the node type.
  EXPECT_EQ(report->warnings, (std::vector<std::string>{"Skipped 1 rows: null values in source ID field 'a'",
                                                        "Skipped 2 rows: null values in target ID field 'b'"}));
}

TEST(ConnectionBatchNullIds, OnlyTargetNullsGiveOneWarning) {
  DirGraph graph = DirGraph::new_empty();
  ASSERT_TRUE(add_nodes(graph, frame({"id"}, {Row{i(1)}}), "N", "id"));
  const auto report = add_connections(graph, frame({"a", "b"}, {Row{i(1), Value::null()}, Row{i(1), Value::null()}}),
                                      "E", "N", "a", "N", "b");
  ASSERT_TRUE(report.has_value()) << report.error();
  // A side without Null ids gives no warning, rather than one that counts 0 rows.
  EXPECT_EQ(report->warnings, std::vector<std::string>{"Skipped 2 rows: null values in target ID field 'b'"});
}

}  // namespace
}  // namespace tessel::graph::mutation
