#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/disk_mode_graph.hpp"

// A COUNT subquery over every node of a disk graph counts its first anchors one by one and then reads one
// count table of the relationship type, made by a pass over the graph's endpoint records. Writes earlier in
// the same process change those records in place (a removed relationship keeps its slot, a new one takes a
// slot after the stored ones, a new node a node slot after them): both roads must give the rows the graph in
// memory gives after the same writes.
namespace tessel::graph::languages::cypher::statement::testing::disk_count_subquery {
namespace {

constexpr std::size_t kFunctions = 60;

// 60 functions, each calling two others, itself every fifth, and its successor twice: 300 calls, so the first
// three anchors of a count are counted one by one.
DirGraph call_graph() {
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < kFunctions; ++i)
    rows.push_back({Value::string("fn:" + std::to_string(i)), Value::int64(static_cast<std::int64_t>(i))});
  DirGraph graph = DirGraph::new_empty();
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "k"}, std::move(rows)), "Function", "id", "id",
                                         std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  const auto fn = [&](std::size_t i) { return node_of(graph, "Function", "fn:" + std::to_string(i % kFunctions)); };
  for (std::size_t i = 0; i < kFunctions; ++i) {
    add_edge(graph, fn(i), fn(i * 7 + 3), "CALLS");
    add_edge(graph, fn(i), fn(i * 13 + 1), "CALLS");
    add_edge(graph, fn(i), fn(i + (i % 5 == 0 ? 0 : 1)), "CALLS");
    add_edge(graph, fn(i), fn(i + 1), "CALLS");
    add_edge(graph, fn(i), fn(i + 1), "CALLS");
  }
  return graph;
}

struct CountCase {
  std::string label;
  std::vector<std::string> writes;
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.label; }

// Every function's counts, ranked, so that a wrong count anywhere shows: two sites in one statement (each
// with its own table), a LIMIT, and two anchors alone (counted one by one only).
const std::vector<std::string> kCounts = {
    "MATCH (f:Function) RETURN f.id AS id, COUNT { (f)<-[:CALLS]-() } AS i, COUNT { (f)-[:CALLS]->() } AS o "
    "ORDER BY i DESC, o, id",
    "MATCH (f:Function) RETURN f.id AS id, COUNT { (f)<-[:CALLS]-() } AS n ORDER BY n DESC, id LIMIT 5",
    "MATCH (f:Function) WHERE f.k IN [1, 4] RETURN f.id AS id, COUNT { (f)<-[:CALLS]-() } AS n ORDER BY id",
};

class DiskCountSubquery : public ::testing::TestWithParam<CountCase> {
 protected:
  static void expect_counts_of(const DirGraph& memory, const DirGraph& disk) {
    for (const std::string& count : kCounts) {
      const std::vector<std::string> want = rows_of(memory, count, true);
      ASSERT_FALSE(want.empty()) << count;
      EXPECT_EQ(rows_of(disk, count, true), want) << count;
    }
  }
};

// After the writes, and again once the disk graph is saved and opened from its root.
TEST_P(DiskCountSubquery, GivesTheRowsOfTheGraphInMemoryAfterTheWrites) {
  DirGraph memory = call_graph();
  tessel::testing::DiskModeGraph disk = tessel::testing::disk_mode_graph(memory);
  for (const std::string& write : GetParam().writes) {
    const auto wrote = write::execute_mut(memory, write, {});
    ASSERT_TRUE(wrote.has_value()) << write << ": " << wrote.error().message();
    const auto wrote_on_disk = write::execute_mut(*disk.graph, write, {});
    ASSERT_TRUE(wrote_on_disk.has_value()) << write << ": " << wrote_on_disk.error().message();
  }
  expect_counts_of(memory, *disk.graph);
  tessel::testing::reopen_disk_mode_graph(disk);
  SCOPED_TRACE("saved and opened again");
  expect_counts_of(memory, *disk.graph);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DiskCountSubquery,
    ::testing::Values(
        CountCase{"NoWrite", {}},
        CountCase{"DeletedCalls", {"MATCH (a:Function)-[r:CALLS]->(b:Function) WHERE a.k % 3 = 0 OR b.k = 1 DELETE r"}},
        CountCase{"CreatedCallsAndSelfLoops",
                  {"MATCH (a:Function), (b:Function) WHERE a.k = 2 AND b.k < 20 CREATE (a)-[:CALLS]->(b)",
                   "MATCH (a:Function) WHERE a.k > 50 CREATE (a)-[:CALLS]->(a)"}},
        CountCase{"CreatedNodesWithCalls",
                  {"CREATE (:Function {id: 'fn:new', k: 100})",
                   "MATCH (a:Function), (n:Function {id: 'fn:new'}) WHERE a.k < 12 CREATE (a)-[:CALLS]->(n), "
                   "(a)-[:CALLS]->(n)"}},
        CountCase{"DeletedNodes", {"MATCH (a:Function) WHERE a.k % 7 = 1 DETACH DELETE a"}},
        CountCase{"DeletedAndCreatedCalls",
                  {"MATCH (a:Function)-[r:CALLS]->(b:Function) WHERE b.k < 30 DELETE r",
                   "MATCH (a:Function), (b:Function) WHERE a.k < 5 AND b.k < 5 CREATE (a)-[:CALLS]->(b)"}}),
    [](const auto& info) { return info.param.label; });

// The best rows of a ranking by COUNT subquery columns are those of the rows of every function (a statement
// without ORDER BY, so not the top-k road) ranked here: each key takes the count of the column it names,
// whichever column comes first in the RETURN and however often a key names it.
struct RankingCase {
  std::string label;
  std::string ranked;  // RETURN id, o (outgoing), i (incoming) ORDER BY ... LIMIT `limit`
  std::size_t limit;
  bool (*before)(const std::vector<Value>&, const std::vector<Value>&);
};
void PrintTo(const RankingCase& c, std::ostream* out) { *out << c.label; }

class CountSubqueryRanking : public ::testing::TestWithParam<RankingCase> {};

TEST_P(CountSubqueryRanking, KeepsTheBestRowsOfEveryFunctionsCounts) {
  const RankingCase& c = GetParam();
  const DirGraph memory = call_graph();
  const tessel::testing::DiskModeGraph disk = tessel::testing::disk_mode_graph(memory);
  for (const DirGraph* graph : std::vector<const DirGraph*>{&memory, disk.graph.get()}) {
    SCOPED_TRACE(graph == &memory ? "in memory" : "on disk");
    const auto every = execute_read(*graph,
                                    "MATCH (f:Function) RETURN f.id AS id, COUNT { (f)-[:CALLS]->() } AS o, "
                                    "COUNT { (f)<-[:CALLS]-() } AS i",
                                    {});
    ASSERT_TRUE(every.has_value()) << every.error().message();
    ASSERT_EQ(every->rows.size(), kFunctions);
    auto rows = every->rows;
    std::stable_sort(rows.begin(), rows.end(), c.before);
    rows.resize(c.limit);
    CypherResult want = *every;
    want.rows = rows;
    EXPECT_EQ(rows_of(*graph, c.ranked, true), shown_rows(want)) << c.ranked;
  }
}

// Rows of (id, o, i), in the order the statement asks.
bool by_in_desc_out_id(const std::vector<Value>& a, const std::vector<Value>& b) {
  if (a[2].as_int64() != b[2].as_int64()) return a[2].as_int64() > b[2].as_int64();
  if (a[1].as_int64() != b[1].as_int64()) return a[1].as_int64() < b[1].as_int64();
  return a[0].as_string() < b[0].as_string();
}
bool by_out_desc_id(const std::vector<Value>& a, const std::vector<Value>& b) {
  if (a[1].as_int64() != b[1].as_int64()) return a[1].as_int64() > b[1].as_int64();
  return a[0].as_string() < b[0].as_string();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CountSubqueryRanking,
    ::testing::Values(
        RankingCase{"SecondColumnFirst",
                    "MATCH (f:Function) RETURN f.id AS id, COUNT { (f)-[:CALLS]->() } AS o, "
                    "COUNT { (f)<-[:CALLS]-() } AS i ORDER BY i DESC, o, id LIMIT 7",
                    7, by_in_desc_out_id},
        RankingCase{"OneColumnNamedTwice",
                    "MATCH (f:Function) RETURN f.id AS id, COUNT { (f)-[:CALLS]->() } AS o, "
                    "COUNT { (f)<-[:CALLS]-() } AS i ORDER BY o DESC, o, id LIMIT 9",
                    9, by_out_desc_id}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing::disk_count_subquery
