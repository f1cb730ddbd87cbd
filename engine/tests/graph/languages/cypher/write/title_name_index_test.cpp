#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "support/result_rows_json.hpp"
#include "support/disk_write_differential.hpp"
#include "write_test_support.hpp"

// A node's `name`, when it stores none, reads as its title, and the `name` equality index keys it so. A write of
// the title (or of the name, which is the title too) must move the node's entry in that index: the rows an
// indexed graph answers equal those of the same graph and writes without the index, which scans.
namespace tessel::graph::languages::cypher::write {
namespace {

using statement::ExecuteOptions;
using tessel::testing::rows_json;

struct TitleWriteCase {
  std::string name;
  std::vector<std::string> writes;
};
void PrintTo(const TitleWriteCase& c, std::ostream* os) { *os << c.name; }

dir_graph::DirGraph fruit_graph(bool indexed) {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  testing::run(graph,
               "CREATE (:Fruit {id: 'f1', name: 'apple'}), (:Fruit {id: 'f2', title: 'fig'}),"
               " (:Fruit {id: 'f3', title: 'plum', name: 'damson'})");
  if (indexed) testing::run(graph, "CREATE INDEX FOR (n:Fruit) ON (n.name)");
  return graph;
}

// Every name the fixture and the writes use, looked up one by one and in one list.
std::string answers(const dir_graph::DirGraph& graph) {
  std::string out;
  const std::vector<std::string> names = {"apple", "fig", "plum", "damson", "pear", "kiwi"};
  for (const std::string& name : names) {
    const auto result =
        statement::execute_read(graph, "MATCH (n:Fruit) WHERE n.name = '" + name + "' RETURN n.id ORDER BY n.id",
                                ExecuteOptions{});
    out += name + ": " + (result ? rows_json(*result) : "<error: " + result.error().message() + ">") + "\n";
  }
  const auto listed = statement::execute_read(
      graph, "MATCH (n:Fruit) WHERE n.name IN ['pear', 'fig', 'kiwi'] RETURN n.id ORDER BY n.id", ExecuteOptions{});
  out += "in: " + (listed ? rows_json(*listed) : "<error: " + listed.error().message() + ">") + "\n";
  return out;
}

class TitleWritesMoveNameIndexEntries : public ::testing::TestWithParam<TitleWriteCase> {};

TEST_P(TitleWritesMoveNameIndexEntries, IndexedRowsEqualScannedRows) {
  dir_graph::DirGraph indexed = fruit_graph(true);
  dir_graph::DirGraph scanned = fruit_graph(false);
  for (const std::string& write : GetParam().writes) {
    testing::run(indexed, write);
    testing::run(scanned, write);
  }
  EXPECT_EQ(answers(indexed), answers(scanned));
}

// The writes, then each name looked up through the index: on a disk root as in memory.
TEST_P(TitleWritesMoveNameIndexEntries, AnswerAlikeOnADiskRoot) {
  std::vector<std::string> statements = GetParam().writes;
  for (const char* name : {"apple", "fig", "plum", "damson", "pear", "kiwi"})
    statements.push_back("MATCH (n:Fruit) WHERE n.name = '" + std::string(name) + "' RETURN n.id ORDER BY n.id");
  statements.emplace_back("MATCH (n:Fruit) WHERE n.name IN ['pear', 'fig', 'kiwi'] RETURN n.id ORDER BY n.id");
  tessel::testing::expect_disk_writes_as_in_memory(fruit_graph(true), statements);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, TitleWritesMoveNameIndexEntries,
    ::testing::Values(
        TitleWriteCase{"RetitleWithoutName", {"MATCH (n:Fruit {id: 'f2'}) SET n.title = 'pear'"}},
        TitleWriteCase{"RetitleWithName", {"MATCH (n:Fruit {id: 'f3'}) SET n.title = 'pear'"}},
        TitleWriteCase{"RetitleTwice",
                       {"MATCH (n:Fruit {id: 'f2'}) SET n.title = 'pear'", "MATCH (n:Fruit {id: 'f2'}) SET n.title = 'kiwi'"}},
        TitleWriteCase{"RemoveTitleWithoutName", {"MATCH (n:Fruit {id: 'f2'}) REMOVE n.title"}},
        TitleWriteCase{"SetNameOnTitledNode", {"MATCH (n:Fruit {id: 'f2'}) SET n.name = 'pear'"}},
        TitleWriteCase{"RemoveNameOfTitledNode", {"MATCH (n:Fruit {id: 'f3'}) REMOVE n.name"}},
        TitleWriteCase{"MapWriteOfTitle", {"MATCH (n:Fruit {id: 'f2'}) SET n += {title: 'pear'}"}}),
    [](const ::testing::TestParamInfo<TitleWriteCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
