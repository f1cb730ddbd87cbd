#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datatypes/single_list_text.hpp"
#include "graph/io/deferred_graph_fixture.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "support/temp_dir.hpp"

// A label scan refuses nodes from their column rows alone, found through the type's row -> node list. Whatever
// removals, additions and rewrites did to rows and nodes, the scan must keep exactly the nodes that the same
// condition keeps when no column filter can compile it.
namespace tessel::graph::languages::cypher::pattern {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::SharedGraph;
namespace fixture = io::testing;

// Fn and File nodes interleaved (so a type's rows are not its node numbers), names repeating every ten; every
// seventh Fn holds no name and reads its title ("n3") instead, and every hundredth holds a one-element list
// text of a name, which equals that name.
SharedGraph named_graph() {
  SharedGraph graph = tessel::testing::new_empty_graph();
  for (int i = 0; i < 3'000; ++i) {
    const bool file = i % 3 == 2;
    std::vector<std::pair<std::string, Value>> props;
    const std::string name = "n" + std::to_string(i % 10);
    if (file || i % 7 != 0) props.emplace_back("name", Value::string(i % 100 == 1 ? "[\"" + name + "\"]" : name));
    fixture::add_node(*graph, file ? "File" : "Fn", Value::string("x" + std::to_string(i)), Value::string("n3"), props);
  }
  return graph;
}

// Removals, nodes made after them (which may take the removed nodes' numbers) and names rewritten.
void rework(DirGraph& graph) {
  for (const std::string statement :
       {"MATCH (f:Fn) WHERE f.id IN ['x1', 'x4', 'x10', 'x1500', 'x2998'] DETACH DELETE f",
        "CREATE (:Fn {id: 'y1', name: 'n4'}), (:Fn {id: 'y2', name: 'zz'}), (:File {id: 'y3', name: 'n4'})",
        "MATCH (f:Fn) WHERE f.id IN ['x3', 'x7', 'x2000'] SET f.name = 'n4'",
        "MATCH (f:Fn) WHERE f.id IN ['x6', 'x9'] REMOVE f.name"}) {
    const std::string answer = fixture::statement_answer(graph, statement);
    ASSERT_EQ(answer.find("error"), std::string::npos) << answer;
  }
}

struct Road {
  std::string name;
  // The graph the statements run on, made from the one `named_graph` gives.
  std::function<SharedGraph(SharedGraph, const std::filesystem::path&)> make;
};
void PrintTo(const Road& road, std::ostream* os) { *os << road.name; }

SharedGraph saved_and_opened(SharedGraph graph, const std::filesystem::path& dir) {
  if (!io::save_graph_locked(graph, dir / "g.tsl").has_value()) return nullptr;
  return fixture::open_saved(dir / "g.tsl");
}

// The ids (first column) of the statement's rows, in row order: those whose second column is `name` when given.
std::vector<std::string> ids_named(const DirGraph& graph, const std::string& statement, const std::string* name) {
  const auto result = statement::execute_read(graph, statement, {});
  if (!result) return {"error: " + result.error().message()};
  std::vector<std::string> ids;
  for (const auto& row : result->rows) {
    // Texts compare as the engine compares them (a one-element list text equals its element).
    const bool named = name != nullptr && row.at(1).kind() == datatypes::ValueKind::String &&
                       datatypes::str_eq_or_single_list(row.at(1).as_string(), *name);
    if (name == nullptr || named) ids.push_back(row.at(0).as_string());
  }
  return ids;
}

class CandidateRows : public ::testing::TestWithParam<Road> {};

TEST_P(CandidateRows, RefuseWhatTheUncompiledConditionRefuses) {
  tessel::testing::TempDir dir;
  SharedGraph graph = GetParam().make(named_graph(), dir.path());
  ASSERT_NE(graph, nullptr);
  std::size_t kept = 0;
  for (const std::string pattern : {"(f:Fn)", "(f)"}) {
    for (const std::string property : {"name", "id"}) {
      // Every node's property as its projection reads it, filtered here.
      const std::string every = "MATCH " + pattern + " RETURN f.id AS id, f." + property + " AS p ORDER BY id";
      for (const std::string value : {"n0", "n1", "n3", "n4", "n9", "zz", "none", "x5", "y1"}) {
        const std::string scan =
            "MATCH " + pattern + " WHERE f." + property + " = '" + value + "' RETURN f.id AS id ORDER BY id";
        const auto expected = ids_named(*graph, every, &value);
        EXPECT_EQ(ids_named(*graph, scan, nullptr), expected) << scan;
        kept += expected.size();
      }
    }
  }
  EXPECT_GT(kept, 1'000u) << "the conditions keep nodes";
}

INSTANTIATE_TEST_SUITE_P(
    Roads, CandidateRows,
    ::testing::Values(Road{"Built", [](SharedGraph graph, const std::filesystem::path&) { return graph; }},
                      Road{"Reworked",
                           [](SharedGraph graph, const std::filesystem::path&) {
                             rework(*graph);
                             return graph;
                           }},
                      Road{"ReworkedThenOpened",
                           [](SharedGraph graph, const std::filesystem::path& dir) {
                             rework(*graph);
                             return saved_and_opened(graph, dir);
                           }},
                      Road{"OpenedThenReworked",
                           [](SharedGraph graph, const std::filesystem::path& dir) {
                             SharedGraph opened = saved_and_opened(graph, dir);
                             if (opened != nullptr) rework(*opened);
                             return opened;
                           }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::pattern
