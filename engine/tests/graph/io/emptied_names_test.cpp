#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/result_rows_json.hpp"
#include "support/temp_dir.hpp"

// A saved graph keeps the column stores of types whose every node was deleted, while no node names the type
// any more: the file must load again and answer as the graph did before the save.
namespace tessel::graph::io {
namespace {
// Named, so that its helpers stand apart from those of the files compiled with it.
namespace emptied_names_test {

struct EmptiedCase {
  const char* name;
  std::vector<std::string> statements;
  std::string check;  // a read, answered alike before the save and after the load
};
void PrintTo(const EmptiedCase& c, std::ostream* os) { *os << c.name; }

std::string answer(dir_graph::DirGraph& graph, const std::string& text) {
  auto result = languages::cypher::write::execute_mut(graph, text, {});
  if (!result) return "error: " + result.error().message();
  return tessel::testing::columns_and_rows_json(*result);
}

class EmptiedNames : public ::testing::TestWithParam<EmptiedCase> {};

TEST_P(EmptiedNames, TheSavedGraphLoadsAgainWithTheSameAnswers) {
  tessel::testing::TempDir dir;
  auto graph = std::make_shared<dir_graph::DirGraph>(dir_graph::DirGraph::new_empty());
  for (const std::string& text : GetParam().statements) {
    auto done = languages::cypher::write::execute_mut(*graph, text, {});
    ASSERT_TRUE(done.has_value()) << text << ": " << done.error().message();
  }
  const std::string before = answer(*graph, GetParam().check);
  ASSERT_EQ(before.rfind("error: ", 0), std::string::npos) << before;
  const auto path = dir.path() / "g.tsl";
  ASSERT_TRUE(save_graph_locked(graph, path).has_value());
  auto loaded = load_graph_path(path, LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(answer(**loaded, GetParam().check), before);
  // And it saves and loads once more.
  const auto again = dir.path() / "again.tsl";
  ASSERT_TRUE(save_graph_locked(*loaded, again).has_value());
  auto reloaded = load_graph_path(again, LoadOptions{});
  ASSERT_TRUE(reloaded.has_value()) << reloaded.error().message;
  EXPECT_EQ(answer(**reloaded, GetParam().check), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptiedNames,
    ::testing::Values(
        EmptiedCase{"EveryNodeOfATypeDeleted",
                    {"CREATE (:A), (:S)", "MATCH (s:S) DELETE s"},
                    "MATCH (n) RETURN labels(n) AS l, count(*) AS c ORDER BY c"},
        EmptiedCase{"EveryNodeOfATypeWithPropertiesDeleted",
                    {"CREATE (:A {x: 1}), (:S {y: 'text', z: 2.5})", "MATCH (s:S) DELETE s"},
                    "MATCH (n) RETURN labels(n) AS l, n.x AS x, n.y AS y ORDER BY x"},
        EmptiedCase{"ATypeDeletedThenCreatedAgain",
                    {"CREATE (:S {y: 1})", "MATCH (s:S) DELETE s", "CREATE (:A), (:S {y: 2})"},
                    "MATCH (s:S) RETURN s.y AS y"},
        EmptiedCase{"EveryRelationshipOfATypeDeleted",
                    {"CREATE (:A)-[:R {w: 1}]->(:A)-[:Q]->(:A)", "MATCH ()-[r:R]->() DELETE r"},
                    "MATCH ()-[r]->() RETURN type(r) AS t, count(*) AS c ORDER BY t"},
        EmptiedCase{"EveryNodeOfEveryTypeDeleted",
                    {"CREATE (:A {x: 1})-[:R]->(:S {y: 2})", "MATCH (n) DETACH DELETE n"},
                    "MATCH (n) RETURN count(n) AS c"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace emptied_names_test
}  // namespace
}  // namespace tessel::graph::io
