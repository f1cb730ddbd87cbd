/*
 * Builds small graphs stamped with a chosen writer version and checks which data advisories are
 * raised for them, with what code, items and message text. The version picks the check and the
 * graph's contents decide whether it fires, so the fixtures vary one while holding the other. Some
 * tests call `find_data_advisories` on a graph in memory; others save and load first, then read
 * the advisories from the graph's provenance. The parameterized suites cover the version
 * boundaries and the edge-count limits. The last test looks at the timing line a load prints to
 * stderr.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/dir_graph/provenance.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/io/data_advisories.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "support/temp_dir.hpp"
#include "support/type_tables.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::Value;
using dir_graph::DataAdvisory;
using dir_graph::DirGraph;
using dir_graph::SharedGraph;
using ::testing::HasSubstr;

// The stamp is what the advisory checks go by, so a test poses as an old writer by passing its
// version here.
SharedGraph empty_graph(const std::string& oldest_writer) {
  auto graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  dir_graph::stamp_graph_writer_versions(*graph, oldest_writer);
  return graph;
}

// Declares a connection type in the graph's metadata without adding an edge. It edits a copy of
// the whole metadata and installs it back, so types declared earlier stay. Declaring a type again
// widens it: sources and targets are united, and a property already known keeps its type, since
// `emplace` does not overwrite.
void declare_connection(DirGraph& g, const std::string& type, std::vector<std::string> sources,
                        std::vector<std::string> targets, std::vector<std::string> properties = {}) {
  dir_graph::ConnectionTypeMetadata metadata = *dir_graph::graph_connection_type_metadata(g);
  auto& info = metadata[type];
  info.source_types.insert(sources.begin(), sources.end());
  info.target_types.insert(targets.begin(), targets.end());
  for (auto& p : properties) info.property_types.emplace(p, "Int64");
  tessel::testing::install_connection_type_metadata(g, std::move(metadata));
}

// A reading of a time series whose parent node "p" it is linked to twice when `repeated`.
SharedGraph reading_with_parent(const std::string& oldest_writer, bool repeated) {
  SharedGraph graph = empty_graph(oldest_writer);
  DirGraph& g = *graph;
  // The timeseries config is what makes "Reading" a time-series type; the advisory names the type,
  // not the nodes.
  g.catalogue_for_write().set_timeseries_config("Reading", dir_graph::TimeseriesConfig{"day", {"flow"}, {}, std::nullopt});
  const auto parent = testing::add_node(g, "Station", Value::string("p"), Value::string("p"));
  const auto other = testing::add_node(g, "Station", Value::string("q"), Value::string("q"));
  const auto first = testing::add_node(g, "Reading", Value::int64(1), Value::string("r1"));
  const auto second = testing::add_node(g, "Reading", Value::int64(2), Value::string("r2"));
  testing::add_edge(g, first, parent, "OF");
  testing::add_edge(g, first, other, "OF");  // same type, other target: never a repeat
  testing::add_edge(g, second, parent, "OF");
  // Both variants have four edges, and the second reading has two edges to "p" either way. Only
  // the type differs: OF twice is a repeat, OF plus NEAR is not.
  testing::add_edge(g, second, parent, repeated ? "OF" : "NEAR");
  return graph;
}

// The graph saved to a file of `dir` and loaded back by the load driver.
std::expected<SharedGraph, std::string> saved_and_loaded(SharedGraph graph, const tessel::testing::TempDir& dir) {
  const auto path = dir / "g.tsl";
  // A failed save gives a fixed text, while a failed load passes on the loader's own message,
  // which the callers print.
  if (!save_graph_locked(graph, path)) return std::unexpected("save failed");
  auto loaded = load_graph_path(path, LoadOptions{});
  if (!loaded) return std::unexpected(loaded.error().message);
  return *loaded;
}

// Also shows that the old writer's version survives a save made by the current code: the advisory
// still names 0.19.1 after the round trip.
TEST(DataAdvisories, RepeatedParentEdgeOfOldWriterIsReportedAfterALoad) {
  tessel::testing::TempDir dir;
  auto loaded = saved_and_loaded(reading_with_parent("0.19.1", true), dir);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  const DataAdvisory expected{
      "timeseries_parent_copies", "0.19.1",
      "written by tessel 0.19.1: time-series types (Reading) carry repeated edges to their parent nodes, so counts "
      "across those edges are inflated; rebuild the graph from its source with the current version",
      {"Reading"}};
  // Comparing the whole vector pins code, writer, message and items, and fails as well if a second
  // advisory appears.
  EXPECT_EQ(dir_graph::graph_provenance(*(*loaded)).data_advisories, std::vector<DataAdvisory>{expected});
}

// The graph still holds the repeated edge, so the empty result comes from the version alone.
TEST(DataAdvisories, SameFileStampedWithCurrentWriterLoadsWithoutAdvisories) {
  tessel::testing::TempDir dir;
  auto loaded = saved_and_loaded(reading_with_parent("0.20.0", true), dir);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_TRUE(dir_graph::graph_provenance(*(*loaded)).data_advisories.empty());
}

// The version is the same in both calls, so the second one proves that the first is empty because
// of its edges and not because the check was skipped.
TEST(DataAdvisories, TimeSeriesTypeWithoutRepeatsIsNotFlagged) {
  EXPECT_TRUE(find_data_advisories(*reading_with_parent("0.19.0", false)).empty());
  EXPECT_EQ(find_data_advisories(*reading_with_parent("0.19.0", true)).size(), 1U);
}

// Which check a writer version selects: each fixture holds data that every check would flag.
struct VersionCase {
  std::string name;
  std::string writer;
  // No value means that no advisory is expected.
  std::optional<std::string> code;
};

// GoogleTest finds this overload through the type's namespace and uses it to show the case by name
// in its output.
void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

// One trigger per check: the repeated OF edge for time series, HAS with two source types and a
// property for folded history, and OF_FileNode beside CONTAINS, one edge each, for the implicit
// parent. HAS needs no edges, as its declaration is enough.
SharedGraph flagged_by_every_check(const std::string& writer) {
  SharedGraph graph = reading_with_parent(writer, true);
  DirGraph& g = *graph;
  declare_connection(g, "HAS", {"A", "B"}, {"C"}, {"since"});
  const auto a = testing::add_node(g, "Module", Value::int64(10), Value::string("m"));
  const auto t = testing::add_node(g, "FileNode", Value::int64(11), Value::string("f"));
  testing::add_edge(g, a, t, "OF_FileNode");
  testing::add_edge(g, a, t, "CONTAINS");
  declare_connection(g, "OF_FileNode", {"Module"}, {"FileNode"});
  declare_connection(g, "CONTAINS", {"Module"}, {"FileNode"});
  return graph;
}

class DataAdvisoryVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(DataAdvisoryVersions, WriterVersionSelectsOneCheck) {
  const auto found = find_data_advisories(*flagged_by_every_check(GetParam().writer));
  if (!GetParam().code) {
    EXPECT_TRUE(found.empty());
    return;
  }
  // Exactly one advisory shows that the other two checks stayed silent on data they would flag. It
  // must be an ASSERT, because `found[0]` is read next.
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].code, *GetParam().code);
  EXPECT_EQ(found[0].writer, GetParam().writer);
}

// The cases sit on both sides of each switch: 0.18.9 to 0.19.0, 0.19.1 to 0.19.2, and 0.19.2 to
// 0.19.3. A two-part version selects no check. Case names become test names, which may hold only
// letters, digits and underscores, hence "v0_5_0".
INSTANTIATE_TEST_SUITE_P(
    Versions, DataAdvisoryVersions,
    ::testing::Values(VersionCase{"v0_5_0", "0.5.0", "folded_history_edges"},
                      VersionCase{"v0_18_9", "0.18.9", "folded_history_edges"},
                      VersionCase{"v0_19_0", "0.19.0", "timeseries_parent_copies"},
                      VersionCase{"v0_19_1", "0.19.1", "timeseries_parent_copies"},
                      VersionCase{"v0_19_2", "0.19.2", "implicit_parent_edge_duplicates"},
                      VersionCase{"v0_19_3", "0.19.3", std::nullopt}, VersionCase{"v1_2_0", "1.2.0", std::nullopt},
                      VersionCase{"unparsable", "0.19", std::nullopt}, VersionCase{"empty", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(DataAdvisories, FoldedHistoryNeedsSeveralSourcesAndPropertiesAndSummarizesSevenTypes) {
  SharedGraph graph = empty_graph("0.18.0");
  // Declared out of order, so the sorted items below are the check's doing. The two types after
  // the loop each miss one condition and must not be listed.
  for (const char* type : {"G", "B", "F", "A", "E", "D", "C"}) declare_connection(*graph, type, {"S1", "S2"}, {"T"}, {"p"});
  declare_connection(*graph, "ONE_SOURCE", {"S1"}, {"T"}, {"p"});
  declare_connection(*graph, "NO_PROPERTIES", {"S1", "S2"}, {"T"});
  const auto found = find_data_advisories(*graph);
  ASSERT_EQ(found.size(), 1U);
  // Items hold all seven types, while the message spells out five and counts the rest: 7 - 5 = 2
  // more.
  EXPECT_EQ(found[0].items, (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G"}));
  EXPECT_EQ(found[0].message,
            "written by tessel 0.18.0: relationship types with several source types and properties (A, B, C, D, E, and 2 "
            "more) may have folded history edges; rebuild the graph from its source with the current version to restore "
            "them");
}

// The implicit "OF_<Type>" parent edge against an explicit one between the same node types: flagged when the
// two counts are within a factor of two of each other and the target type's name steps from lower to upper case.
struct ImplicitCase {
  std::string name;
  std::string target;
  int implicit_edges;
  int explicit_edges;
  bool flagged;
};

void PrintTo(const ImplicitCase& c, std::ostream* out) { *out << c.name; }

class ImplicitParentCheck : public ::testing::TestWithParam<ImplicitCase> {};

TEST_P(ImplicitParentCheck, ComparesImplicitAndExplicitCounts) {
  const ImplicitCase& c = GetParam();
  SharedGraph graph = empty_graph("0.19.2");
  DirGraph& g = *graph;
  const auto source = testing::add_node(g, "Module", Value::int64(1), Value::string("m"));
  const auto target = testing::add_node(g, c.target, Value::int64(2), Value::string("t"));
  const std::string implicit = "OF_" + c.target;
  // Parallel edges between the same two nodes are enough, since the check compares numbers of
  // edges.
  for (int i = 0; i < c.implicit_edges; ++i) testing::add_edge(g, source, target, implicit);
  for (int i = 0; i < c.explicit_edges; ++i) testing::add_edge(g, source, target, "CONTAINS");
  // Both types are declared even when a count is zero, so those cases test the count and not an
  // undeclared type.
  declare_connection(g, implicit, {"Module"}, {c.target});
  declare_connection(g, "CONTAINS", {"Module"}, {c.target});
  declare_connection(g, "ELSEWHERE", {"Other"}, {c.target});  // other source type: never compared
  const auto found = find_data_advisories(g);
  if (!c.flagged) {
    EXPECT_TRUE(found.empty());
    return;
  }
  const std::string item = "Module -[" + implicit + "]-> " + c.target;
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].items, std::vector<std::string>{item});
  EXPECT_EQ(found[0].message, "written by tessel 0.19.2: its implicit parent edge duplicated an explicit one (" + item +
                                  ") and may have created placeholder parent nodes; rebuild the graph from its source "
                                  "with the current version (purge_provisional() removes leftover placeholders)");
}

// The factor of two is inclusive: 2 against 4 is flagged, 2 against 5 is not, and 5 against 2
// fails the other way round. "FILEnode" steps only from upper to lower case, so it does not
// qualify. In the last name the `l` ends the hex escape before it; a hex digit in its place would
// be read as part of that escape.
INSTANTIATE_TEST_SUITE_P(
    Counts, ImplicitParentCheck,
    ::testing::Values(ImplicitCase{"equal_counts", "FileNode", 3, 3, true},
                      ImplicitCase{"explicit_twice_implicit", "FileNode", 2, 4, true},
                      ImplicitCase{"explicit_beyond_twice", "FileNode", 2, 5, false},
                      ImplicitCase{"implicit_beyond_twice", "FileNode", 5, 2, false},
                      ImplicitCase{"no_explicit_edges", "FileNode", 3, 0, false},
                      ImplicitCase{"no_implicit_edges", "FileNode", 0, 3, false},
                      ImplicitCase{"no_case_step", "Filenode", 3, 3, false},
                      ImplicitCase{"upper_then_lower_only", "FILEnode", 3, 3, false},
                      ImplicitCase{"non_ascii_case_step", "Fi\xC3\xA9\xC3\x89l", 3, 3, true}),
    [](const auto& info) { return info.param.name; });

TEST(DataAdvisories, TimingLineIsPrintedWhenRequested) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl";
  SharedGraph graph = reading_with_parent("0.20.0", false);
  // Saved before the variable is set and the capture starts, so the captured text comes from the
  // load alone.
  ASSERT_TRUE(save_graph_locked(graph, path).has_value());
  ::setenv("TESSEL_LOAD_TIMING", "", 1);
  ::testing::internal::CaptureStderr();
  auto loaded = load_graph_path(path, LoadOptions{});
  // Capture and variable are both undone before the first ASSERT, so a failed load cannot leave
  // either in place for later tests in this process.
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TESSEL_LOAD_TIMING");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  // The pattern wants one digit between the point and the line end, so 12.3 matches and 12.34 does
  // not.
  EXPECT_THAT(printed, ::testing::ContainsRegex("\\[TIMING\\] stage=data_advisories dur_ms=[0-9]+\\.[0-9]\n"));
  ::testing::internal::CaptureStderr();
  // Loading again in the same process shows that the variable is looked up anew and not remembered
  // from the first load.
  ASSERT_TRUE(load_graph_path(path, LoadOptions{}).has_value());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::Not(HasSubstr("[TIMING]")));
}

}  // namespace
}  // namespace tessel::graph::io
