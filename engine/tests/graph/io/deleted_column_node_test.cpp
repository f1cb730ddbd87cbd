#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/graph_picture.hpp"
#include "support/temp_dir.hpp"

// Deletes in a graph opened from a file, whose nodes live in their types' column stores, then a save and an
// open again. The type Z holds no property besides id and title, so the file declares no schema for it; its
// nodes still read their ids and titles from its store. Every reader, before the save, after it and after the
// next open, must see what the same statements leave in a graph that was never saved.
namespace tessel::graph::io {
namespace {

using dir_graph::DirGraph;
using dir_graph::SharedGraph;

constexpr std::string_view kCreate =
    "CREATE (:P {id: 1, name: 'a', w: 10})-[:K {x: 1}]->(:P {id: 2, name: 'b', w: 20}), "
    "(:P {id: 3, name: 'c', w: 30}), (:P {id: 4, name: 'd', w: 40}), (:Z {id: 8}), (:Z {id: 9})";

bool run(DirGraph& graph, std::string_view text) {
  return languages::cypher::write::execute_mut(graph, std::string(text), languages::cypher::statement::ExecuteOptions{}).has_value();
}

SharedGraph graph_from_file(const std::filesystem::path& path) {
  auto loaded = load_graph_path(path, LoadOptions{});
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  return loaded ? *loaded : std::make_shared<DirGraph>(DirGraph::new_empty());
}

// A read that meets a broken record throws an internal fault; each reader is judged on its own.
std::string picture(const DirGraph& graph) {
  try {
    return storage::testing::graph_picture(graph_backend(graph));
  } catch (const std::exception& fault) {
    return fault.what();
  }
}

struct Step {
  std::string_view statement;
  bool succeeds = true;
};

struct DeleteCase {
  std::string name;
  std::vector<Step> steps;
};

void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }

class ADeleteInAnOpenedGraph : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(ADeleteInAnOpenedGraph, ReadsAsInANeverSavedGraphBeforeAndAfterTheSaveAndTheNextOpen) {
  auto never_saved = std::make_shared<DirGraph>(DirGraph::new_empty());
  ASSERT_TRUE(run(*never_saved, kCreate));
  tessel::testing::TempDir dir;
  ASSERT_TRUE(save_graph_to_path(never_saved, dir / "created.tsl").has_value());
  SharedGraph graph = graph_from_file(dir / "created.tsl");

  never_saved = std::make_shared<DirGraph>(DirGraph::new_empty());
  ASSERT_TRUE(run(*never_saved, kCreate));
  for (const Step& step : GetParam().steps) {
    EXPECT_EQ(run(*never_saved, step.statement), step.succeeds) << step.statement;
    EXPECT_EQ(run(*graph, step.statement), step.succeeds) << step.statement;
  }
  const std::string expected = picture(*never_saved);

  EXPECT_EQ(picture(*graph), expected) << "before the save";
  const auto saved = save_graph_to_path(graph, dir / "deleted.tsl");
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_EQ(picture(*graph), expected) << "after the save";
  EXPECT_EQ(picture(*graph_from_file(dir / "deleted.tsl")), expected) << "opened again";
}

// A statement that fails after its delete: the delete is rolled back with it.
constexpr std::string_view kFailingDelete = "MATCH (n {id: 2}) DETACH DELETE n WITH 1 AS one RETURN one / 0";

INSTANTIATE_TEST_SUITE_P(
    WhichNode, ADeleteInAnOpenedGraph,
    ::testing::Values(DeleteCase{"FirstRowWithAnOutgoingEdge", {{"MATCH (n {id: 1}) DETACH DELETE n"}}},
                      DeleteCase{"MiddleRowWithAnIncomingEdge", {{"MATCH (n {id: 2}) DETACH DELETE n"}}},
                      DeleteCase{"MiddleRowWithoutEdges", {{"MATCH (n {id: 3}) DETACH DELETE n"}}},
                      DeleteCase{"LastRowOfItsColumns", {{"MATCH (n {id: 4}) DETACH DELETE n"}}},
                      DeleteCase{"ANodeOfTheTypeWithoutProperties", {{"MATCH (n {id: 8}) DETACH DELETE n"}}},
                      DeleteCase{"EveryNodeOfTheTypeWithoutProperties", {{"MATCH (n:Z) DETACH DELETE n"}}},
                      DeleteCase{"AfterANewNodeOfTheTypeWithoutProperties",
                                 {{"CREATE (:Z {id: 7})"}, {"MATCH (n {id: 3}) DETACH DELETE n"}}},
                      DeleteCase{"AfterAPropertyOnANodeOfTheTypeWithoutProperties",
                                 {{"MATCH (n {id: 8}) SET n.p = 1"}, {"MATCH (n {id: 3}) DETACH DELETE n"}}},
                      DeleteCase{"RolledBack", {{kFailingDelete, false}}},
                      DeleteCase{"RolledBackThenAnother",
                                 {{kFailingDelete, false}, {"MATCH (n {id: 4}) DETACH DELETE n"}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::io
