/*
 * Cypher statements that declare, fill, read and drop time series run here against a small graph
 * of two wells and a pump, and their effects are compared as text. One helper reads the stores
 * directly and renders their state; another runs a statement and renders its rows or its error.
 * The rollback and refusal suites render the state before and after a failing statement, then put
 * the same cases through a disk comparison with a read appended. Graphs are built afresh for each
 * test, so no case sees another's writes.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/disk_write_differential.hpp"

namespace tessel::graph::languages::cypher::write {
namespace {

using statement::ExecuteOptions;

// Ends after YIELD with a trailing space, so a caller must append a RETURN: "RETURN stored" lets
// the write stand, "RETURN 1 / 0" fails behind it. Wells are declared by month, so the value dated
// the 20th is found under '2020-1'.
constexpr const char* kSeriesAddJanuary =
    "MATCH (n:Well {id: 'W1'}) CALL db.timeseries.add({type: 'Well', entries: [{node: n, time: '2020-1-20', "
    "values: {oil: 4.0}}]}) YIELD stored ";

// W1 carries oil for 2020-02 and 2020-03 (the latter missing); W2 carries nothing.
dir_graph::DirGraph series_well_graph() {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  // The order counts: a declaration needs a node of its type in the graph, and an add needs the
  // declaration. The add gives March before February, yet the slots come out in date order.
  for (const char* statement : {
           "CREATE (:Well {id: 'W1'}), (:Well {id: 'W2'}), (:Pump {id: 'P1'})",
           "CALL db.timeseries.set({type: 'Well', resolution: 'month', channels: ['oil', 'gas']}) YIELD type "
           "RETURN type",
           "MATCH (n:Well {id: 'W1'}) CALL db.timeseries.add({type: 'Well', entries: [{node: n, time: '2020-3', "
           "values: {oil: null}}, {node: n, time: '2020-2-14', values: {oil: 2.5, gas: 1}}]}) YIELD stored "
           "RETURN stored",
       }) {
    auto done = execute_mut(graph, statement, ExecuteOptions{});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
    // return a graph. The error is read only when the expectation fails.
    EXPECT_TRUE(done.has_value()) << statement << ": " << done.error().message();
  }
  return graph;
}

// Every series as "<node>: <date>=<oil>/<gas> ..." in slot order, and the declared types.
std::string series_picture(const dir_graph::DirGraph& graph) {
  // Ordered maps, here and for the types below, fix the order of the lines, so pictures compare
  // equal whatever order the stores are walked in.
  std::map<storage::NodeIndex, std::string> lines;
  for (const auto& [node, series] : graph_timeseries(graph)) {
    std::string line;
    for (std::size_t i = 0; i < series.keys.size(); ++i) {
      line += " " + datatypes::format_iso_date(series.keys[i]) + "=";
      // Relies on each channel holding one value per key. A missing value prints as nan, so two
      // gaps compare equal as text, which NaN as a number would not.
      for (const auto& [name, values] : series.channels) line += name + ":" + std::to_string(values[i]) + ";";
    }
    lines[node] = line;
  }
  std::string out;
  for (const auto& [node, line] : lines) out += std::to_string(node) + ":" + line + "\n";
  std::map<std::string, std::string> types;
  for (const auto& [type, config] : graph_catalogue(graph).timeseries_configs()) types[type] = config.resolution;
  for (const auto& [type, resolution] : types) out += type + "=" + resolution + "\n";
  return out;
}

// Rows and errors share one string so that a single EXPECT_EQ covers both. Each cell ends in ";"
// with nothing between rows, and a result without rows gives an empty string.
std::string series_answer(dir_graph::DirGraph& graph, const std::string& statement) {
  auto result = execute_mut(graph, statement, ExecuteOptions{});
  if (!result) return "error: " + result.error().message();
  std::string out;
  for (const auto& row : result->rows) {
    for (const auto& value : row) out += datatypes::value_to_text(value) + ";";
  }
  return out;
}

TEST(TimeseriesStatements, AddFilesValuesUnderTheirPeriodAndMarksGapsMissing) {
  dir_graph::DirGraph graph = series_well_graph();
  // Node 0 is W1; W2 has no series and so no line. The entry for 2020-2-14 is filed under
  // 2020-02-01, and gas, left out of the March entry, reads nan just like the explicit null for
  // oil.
  EXPECT_EQ(series_picture(graph), "0: 2020-02-01=gas:1.000000;oil:2.500000; 2020-03-01=gas:nan;oil:nan;\nWell=month\n");
  EXPECT_EQ(series_answer(graph, std::string(kSeriesAddJanuary) + "RETURN stored"), "1;");
  // The sum is 2.5 for February plus 4 for January, with March's gap skipped; gas counts 1, from
  // February alone.
  EXPECT_EQ(series_answer(graph, "MATCH (n:Well {id: 'W1'}) RETURN ts_sum(n.oil), ts_count(n.gas), ts_at(n.oil, '2020-1')"),
            "6.5;1;4;");
}

// A statement that fails after writing takes every series and declaration back as they were.
struct SeriesRollbackCase {
  const char* name;
  std::string statement;
};
void PrintTo(const SeriesRollbackCase& c, std::ostream* os) { *os << c.name; }

class TimeseriesRollback : public ::testing::TestWithParam<SeriesRollbackCase> {};

TEST_P(TimeseriesRollback, LeavesTheSeriesAsTheyWere) {
  dir_graph::DirGraph graph = series_well_graph();
  const std::string before = series_picture(graph);
  auto failed = execute_mut(graph, GetParam().statement, ExecuteOptions{});
  ASSERT_FALSE(failed.has_value());
  // The exact message tells a failure in RETURN from a refusal by the procedure, which would also
  // leave the picture unchanged but show nothing about rollback.
  EXPECT_EQ(failed.error().message(), "Cypher execution error: Integer division by zero");
  EXPECT_EQ(series_picture(graph), before);
}

// What the series hold, read through the statements' own functions after the statement under test.
const std::string kSeriesRead =
    "MATCH (n:Well) RETURN n.id, ts_sum(n.oil), ts_count(n.oil), ts_count(n.gas), ts_first(n.oil) ORDER BY n.id";

TEST_P(TimeseriesRollback, LeavesTheSeriesAlikeOnADiskRoot) {
  tessel::testing::expect_disk_writes_as_in_memory(series_well_graph(), {GetParam().statement, kSeriesRead});
}

// Between them the cases need the rollback to undo a slot added to W1's series, a series begun on
// W2, a declaration without data, and the removal of a series along with its node.
INSTANTIATE_TEST_SUITE_P(
    Statements, TimeseriesRollback,
    ::testing::Values(
        SeriesRollbackCase{"AddToAKnownSeries", std::string(kSeriesAddJanuary) + "RETURN 1 / 0"},
        SeriesRollbackCase{"AddToANodeWithout",
                     "MATCH (n:Well {id: 'W2'}) CALL db.timeseries.add({type: 'Well', entries: [{node: n, time: "
                     "'2020-1', values: {oil: 1}}]}) YIELD stored RETURN 1 / 0"},
        SeriesRollbackCase{"Declare", "CALL db.timeseries.set({type: 'Pump', resolution: 'day'}) YIELD type RETURN 1 / 0"},
        SeriesRollbackCase{"DeleteANodeWithASeries", "MATCH (n:Well {id: 'W1'}) DETACH DELETE n WITH 1 AS one RETURN 1 / 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeseriesStatements, DeletingANodeDropsItsSeries) {
  dir_graph::DirGraph graph = series_well_graph();
  EXPECT_EQ(series_answer(graph, "MATCH (n:Well {id: 'W1'}) DETACH DELETE n"), "");
  EXPECT_TRUE(graph_timeseries(graph).empty());
  // Well is still declared, so the error is about the node and not about a missing config. It also
  // shows that the new node did not take over W1's series.
  EXPECT_EQ(series_answer(graph, "CREATE (n:Well {id: 'W3'}) RETURN ts_count(n.oil)"),
            "error: Cypher execution error: ts_*(): node 'n' has no timeseries data");
}

// A series outlives its type's declaration only in a file written by hand; reading it then names the type.
TEST(TimeseriesStatements, ASeriesOfAnUndeclaredTypeIsRefusedNamingTheType) {
  // W1's series installed as a load installs them, onto the same node of a graph that declares no series.
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  ASSERT_TRUE(execute_mut(graph, "CREATE (:Well {id: 'W1'})", ExecuteOptions{}).has_value());
  // Series are keyed by node index, so W1's land on the right node only because both graphs create
  // W1 first, at index 0. The temporary graph lives until this full expression ends, which covers
  // the call.
  graph_install_timeseries(graph, graph_timeseries(series_well_graph()));
  ASSERT_TRUE(graph_timeseries(graph).contains(0));
  ASSERT_TRUE(graph_catalogue(graph).timeseries_configs().empty());
  EXPECT_EQ(series_answer(graph, "MATCH (n:Well {id: 'W1'}) RETURN ts_first(n.oil)"),
            "error: Cypher execution error: ts_*(): no timeseries config for node type 'Well'");
}

struct SeriesRefusalCase {
  const char* name;
  std::string statement;
  // Holds the text after "error: Cypher execution error: ", which the test puts in front.
  std::string error;
};
void PrintTo(const SeriesRefusalCase& c, std::ostream* os) { *os << c.name; }

class TimeseriesProcedureRefusal : public ::testing::TestWithParam<SeriesRefusalCase> {};

TEST_P(TimeseriesProcedureRefusal, ChangesNothing) {
  dir_graph::DirGraph graph = series_well_graph();
  const std::string before = series_picture(graph);
  EXPECT_EQ(series_answer(graph, GetParam().statement), "error: Cypher execution error: " + GetParam().error);
  EXPECT_EQ(series_picture(graph), before);
}

// The entry under test comes second, behind a valid one for January, which is why the messages say
// entries[1]. An add that kept the first entry when the second is refused would change the
// picture. Both `n` and `p` are bound, so the entry may name either node.
std::string series_add_call(const std::string& entry) {
  return "MATCH (n:Well {id: 'W1'}), (p:Pump) CALL db.timeseries.add({type: 'Well', entries: [{node: n, time: '2020-1', "
         "values: {oil: 1}}, " + entry + "]}) YIELD stored RETURN stored";
}

TEST_P(TimeseriesProcedureRefusal, IsRefusedAlikeOnADiskRoot) {
  tessel::testing::expect_disk_writes_as_in_memory(series_well_graph(), {GetParam().statement, kSeriesRead});
}

// Cases about a single bad entry go through series_add_call; the others write out the whole call,
// because there the type or the declaration is what gets refused.
INSTANTIATE_TEST_SUITE_P(
    Calls, TimeseriesProcedureRefusal,
    ::testing::Values(
        SeriesRefusalCase{"Undeclared",
                    "MATCH (p:Pump) CALL db.timeseries.add({type: 'Pump', entries: [{node: p, time: '2020', values: "
                    "{x: 1}}]}) YIELD stored RETURN stored",
                    "CALL db.timeseries.add: no timeseries config for node type 'Pump'; declare one with CALL "
                    "db.timeseries.set({type: 'Pump', resolution: 'month'})"},
        SeriesRefusalCase{"OtherType", series_add_call("{node: p, time: '2020-2', values: {oil: 1}}"),
                    "CALL db.timeseries.add: entries[1] has type 'Pump', expected 'Well'"},
        SeriesRefusalCase{"UndeclaredChannel", series_add_call("{node: n, time: '2020-2', values: {water: 1}}"),
                    "CALL db.timeseries.add: entries[1] names channel 'water', which type 'Well' does not declare. "
                    "Declared: oil, gas."},
        SeriesRefusalCase{"TextValue", series_add_call("{node: n, time: '2020-2', values: {oil: 'lots'}}"),
                    "CALL db.timeseries.add: entries[1] value of channel 'oil' must be a number or null, got String"},
        SeriesRefusalCase{"BadTime", series_add_call("{node: n, time: '2020-13', values: {oil: 1}}"),
                    "CALL db.timeseries.add: entries[1]: Invalid date: 2020-13 out of range"},
        SeriesRefusalCase{"NoTime", series_add_call("{node: n, values: {oil: 1}}"),
                    "CALL db.timeseries.add: entries[1] requires 'time'"},
        SeriesRefusalCase{"UnknownKey", series_add_call("{node: n, time: '2020-2', value: 1}"),
                    "CALL db.timeseries.add: entries[1] has unknown key 'value'. Accepted: node, time, values."},
        SeriesRefusalCase{"UnknownType", "CALL db.timeseries.set({type: 'Nothing', resolution: 'day'}) YIELD type RETURN type",
                    "CALL db.timeseries.set: no node type 'Nothing' in the graph"},
        SeriesRefusalCase{"UnitOfAnUnlistedChannel",
                    "CALL db.timeseries.set({type: 'Pump', resolution: 'day', channels: ['rpm'], units: {flow: 'l'}}) "
                    "YIELD type RETURN type",
                    "CALL db.timeseries.set: 'units' names channel 'flow', which 'channels' does not list"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
