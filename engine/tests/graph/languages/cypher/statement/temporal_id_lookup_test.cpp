#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/valid_time_declarations.hpp"

// An id lookup under FOR VALID_TIME AS OF: of the versions of a record (nodes of one type sharing an id) the
// statement sees the one valid at its instant, whichever version the id index answers; it equals the same
// statement with the id and the validity written out as predicates. The other versions come from the type's
// duplicate-id table in the temporal caches, or from a scan when the table does not fit under their cap.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {
namespace id_lookup_cases {

using cypher::testing::case_name;
using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;

// The versions of each id hold intervals that do not overlap, so at most one version is valid at a time.
const std::vector<std::string> kRows = {
    "(:Fn {id: 7, name: 'seven-a', vf: date('2010-01-01'), vt: date('2012-01-01')})",
    "(:Fn {id: 7, name: 'seven-b', vf: date('2012-01-01'), vt: date('2014-01-01')})",
    "(:Fn {id: 7, name: 'seven-c', vf: date('2014-01-01'), vt: date('2016-01-01')})",
    "(:Fn {id: 8, name: 'eight', vf: date('2010-01-01')})",
    // One record, its id written as a float on its first version and as an integer on its second.
    "(:Fn {id: 9.0, name: 'nine-a', vf: date('2010-01-01'), vt: date('2013-01-01')})",
    "(:Fn {id: 9, name: 'nine-b', vf: date('2013-01-01')})",
    "(:Other {id: 1, name: 'one', vf: date('2011-01-01'), vt: date('2012-01-01')})",
    "(:Other {id: 2, name: 'two', vf: date('2010-01-01')})",
};

// The rows created in the given order (so that a different version is the one the id index answers), with
// the validity of both types declared.
dir_graph::SharedGraph versions_graph(const std::vector<std::size_t>& order) {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  for (const std::size_t row : order) {
    const auto made = write::execute_mut(graph, "CREATE " + kRows[row], ExecuteOptions{}, std::nullopt);
    if (!made) throw std::runtime_error(made.error().message());
  }
  const auto created = write::execute_mut(
      graph, "MATCH (a:Fn {name: 'seven-b'}), (b:Fn {name: 'eight'}) CREATE (a)-[:CALLS]->(b)", ExecuteOptions{},
      std::nullopt);
  if (!created) throw std::runtime_error(created.error().message());
  for (const char* type : {"Fn", "Other"})
    tessel::testing::declare_node_valid_time(
        graph, type, TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  return graph_handle;
}

struct Order {
  std::string label;
  std::vector<std::size_t> rows;
};

void PrintTo(const Order& o, std::ostream* out) { *out << o.label; }

const std::vector<Order> kOrders = {
    {"first version indexed", {0, 1, 2, 3, 4, 5, 6, 7}},
    {"last version indexed", {7, 6, 5, 4, 3, 2, 1, 0}},
    {"middle version indexed", {1, 0, 2, 3, 5, 4, 6, 7}},
};

struct LookupCase {
  std::string label;
  std::string lookup;      // under the instant
  // The same rows with $t standing for the instant; `n.id + 0` keeps the id test a row test, since an id
  // equality of its own is answered by the id index, which holds one node per id.
  std::string written_out;
};

const std::string kValidN = "(n.vf IS NULL OR n.vf <= $t) AND (n.vt IS NULL OR $t < n.vt)";

const std::vector<LookupCase> kLookups = {
    {"typed id", "MATCH (n:Fn {id: 7}) RETURN n.name", "MATCH (n:Fn) WHERE n.id + 0 = 7 AND " + kValidN + " RETURN n.name"},
    {"untyped id", "MATCH (n {id: 7}) RETURN n.name", "MATCH (n) WHERE n.id + 0 = 7 AND " + kValidN + " RETURN n.name"},
    {"float id", "MATCH (n:Fn {id: 7.0}) RETURN n.name",
     "MATCH (n:Fn) WHERE n.id + 0 = 7 AND " + kValidN + " RETURN n.name"},
    {"an id written in two forms", "MATCH (n:Fn {id: 9}) RETURN n.name",
     "MATCH (n:Fn) WHERE n.id + 0 = 9 AND " + kValidN + " RETURN n.name"},
    {"a unique id", "MATCH (n:Other {id: 1}) RETURN n.name",
     "MATCH (n:Other) WHERE n.id + 0 = 1 AND " + kValidN + " RETURN n.name"},
    {"an anchored hop", "MATCH (n:Fn {id: 7})-[:CALLS]->(m) RETURN n.name, m.name",
     "MATCH (n:Fn)-[:CALLS]->(m) WHERE n.id + 0 = 7 AND " + kValidN +
         " AND (m.vf IS NULL OR m.vf <= $t) AND (m.vt IS NULL OR $t < m.vt) RETURN n.name, m.name"},
};

const std::vector<std::string> kInstants = {"2009-06-01", "2011-06-01", "2012-01-01", "2013-06-01",
                                            "2015-12-31", "2017-01-01"};

std::string replaced(std::string text, const std::string& instant) {
  const std::string date = "date('" + instant + "')";
  for (std::size_t at = text.find("$t"); at != std::string::npos; at = text.find("$t", at + date.size()))
    text.replace(at, 2, date);
  return text;
}

// Every lookup at every instant against its written-out form; the mismatches, one line each.
std::vector<std::string> mismatches(const DirGraph& graph) {
  std::vector<std::string> out;
  for (const LookupCase& c : kLookups)
    for (const std::string& instant : kInstants) {
      const auto got = rows_of(graph, "FOR VALID_TIME AS OF date('" + instant + "') " + c.lookup, false);
      const auto want = rows_of(graph, "FOR VALID_TIME ALL " + replaced(c.written_out, instant), false);
      if (got != want) out.push_back(c.label + " at " + instant);
    }
  return out;
}

class TemporalIdLookup : public ::testing::TestWithParam<Order> {};

TEST_P(TemporalIdLookup, SeesTheVersionValidAtTheInstant) {
  const dir_graph::SharedGraph graph_handle = versions_graph(GetParam().rows);
  const DirGraph& graph = *graph_handle;
  // The fixture holds what the lookups are meant to find.
  ASSERT_EQ(rows_of(graph, "FOR VALID_TIME ALL " + replaced(kLookups[0].written_out, "2013-06-01"), false),
            std::vector<std::string>{S("seven-b")});
  EXPECT_EQ(mismatches(graph), std::vector<std::string>{});
}

// The same versions saved as a disk root and opened again: the lookups there agree with their written-out
// forms and give the rows of the graph in memory.
TEST_P(TemporalIdLookup, SeesTheVersionValidAtTheInstantOnAReopenedDiskRoot) {
  const dir_graph::SharedGraph memory_handle = versions_graph(GetParam().rows);
  const DirGraph& memory = *memory_handle;
  const tessel::testing::DiskModeGraph disk = tessel::testing::reopened_disk_mode_graph(memory);
  EXPECT_EQ(mismatches(*disk.graph), std::vector<std::string>{});
  for (const LookupCase& c : kLookups)
    for (const std::string& instant : kInstants) {
      const std::string lookup = "FOR VALID_TIME AS OF date('" + instant + "') " + c.lookup;
      EXPECT_EQ(rows_of(*disk.graph, lookup, false), rows_of(memory, lookup, false)) << c.label << " at " << instant;
    }
}

// With the cap at 0 no table fits: the type's entry records that, and the lookups scan instead, with the same
// answers. The cap is read from the environment, so it is set in a child process of the test.
TEST_P(TemporalIdLookup, ScansWhenNoTableFitsUnderTheCap) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<std::size_t> order = GetParam().rows;
  EXPECT_EXIT(
      {
        ::setenv("TESSEL_TEMPORAL_INDEX_MAX_BYTES", "0", 1);
        const dir_graph::SharedGraph graph_handle = versions_graph(order);
        const DirGraph& graph = *graph_handle;
        const auto wrong = mismatches(graph);
        const auto entry = temporal_caches(graph).find_duplicate_ids(graph_generation(graph), "Fn");
        std::cerr << "mismatches " << wrong.size() << ", entry " << entry.has_value() << ", table "
                  << (entry && *entry != nullptr) << "\n";
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "mismatches 0, entry 1, table 0");
}

INSTANTIATE_TEST_SUITE_P(Orders, TemporalIdLookup, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return case_name(info.param.label); });

TEST(TemporalIdLookupTable, ListsTheOtherVersionsOfTheIndexedOne) {
  const dir_graph::SharedGraph graph_handle = versions_graph(kOrders[0].rows);
  const DirGraph& graph = *graph_handle;
  // seven-a is the version the index answers, and it is hidden in 2013.
  ASSERT_EQ(rows_of(graph, "FOR VALID_TIME AS OF date('2013-06-01') MATCH (n:Fn {id: 7}) RETURN n.name", false),
            std::vector<std::string>{S("seven-b")});
  const auto entry = temporal_caches(graph).find_duplicate_ids(graph_generation(graph), "Fn");
  ASSERT_TRUE(entry.has_value());
  ASSERT_NE(*entry, nullptr);
  // seven-b and seven-c follow seven-a; 9 follows 9.0, the same number written in another form.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> versions;
  for (const auto& version : (*entry)->entries) versions.emplace_back(version.canonical, version.node);
  EXPECT_EQ(versions, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {0, 2}, {4, 5}}));
}

TEST(TemporalIdLookupTable, ATypeOfUniqueIdsGetsAnEmptyTableAndAHiddenNodeIsNotFound) {
  const dir_graph::SharedGraph graph_handle = versions_graph(kOrders[0].rows);
  const DirGraph& graph = *graph_handle;
  EXPECT_TRUE(
      rows_of(graph, "FOR VALID_TIME AS OF date('2013-06-01') MATCH (n:Other {id: 1}) RETURN n.name", false).empty());
  const auto entry = temporal_caches(graph).find_duplicate_ids(graph_generation(graph), "Other");
  ASSERT_TRUE(entry.has_value());
  ASSERT_NE(*entry, nullptr);
  EXPECT_TRUE((*entry)->entries.empty());
}

TEST(TemporalIdLookupTable, AWriteMakesTheNextLookupBuildItAgain) {
  const dir_graph::SharedGraph graph_handle = versions_graph(kOrders[0].rows);
  DirGraph& graph = *graph_handle;
  const std::string lookup = "FOR VALID_TIME AS OF date('2013-06-01') MATCH (n:Fn {id: 7}) RETURN n.name";
  ASSERT_EQ(rows_of(graph, lookup, false), std::vector<std::string>{S("seven-b")});
  const auto before = temporal_caches(graph).find_duplicate_ids(graph_generation(graph), "Fn");
  ASSERT_TRUE(before.has_value());
  // A new version valid in 2013 after seven-b's end moves: the lookup must see it, not the kept table.
  const auto wrote = write::execute_mut(
      graph,
      "MATCH (n:Fn {name: 'seven-b'}) SET n.vt = date('2013-01-01') "
      "CREATE (:Fn {id: 7, name: 'seven-d', vf: date('2013-01-01'), vt: date('2014-01-01')})",
      ExecuteOptions{}, std::nullopt);
  ASSERT_TRUE(wrote) << wrote.error().message();
  EXPECT_EQ(temporal_caches(graph).find_duplicate_ids(graph_generation(graph), "Fn"), std::nullopt);
  EXPECT_EQ(rows_of(graph, lookup, false), std::vector<std::string>{S("seven-d")});
  const auto after = temporal_caches(graph).find_duplicate_ids(graph_generation(graph), "Fn");
  ASSERT_TRUE(after.has_value());
  ASSERT_NE(*after, nullptr);
  EXPECT_NE(*after, *before);
  EXPECT_EQ((*after)->entries.size(), 4u);
}

}  // namespace id_lookup_cases
}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
