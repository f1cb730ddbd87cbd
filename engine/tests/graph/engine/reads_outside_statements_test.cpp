#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graph/description/describe.hpp"
#include "graph/engine/code_entity.hpp"
#include "graph/explore/explore_report.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/column_store/packed_codec.hpp"
#include "support/shared_graphs.hpp"
#include "support/temp_dir.hpp"

// Front ends read records outside any statement: the description, the exploration report, the code-entity
// lookup. A column of an opened file that fails to decode at its first read must refuse them as it refuses a
// statement, with the same text, never answer its cells as nulls.
namespace tessel::graph {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::SharedGraph;

constexpr int kFunctions = 40;
const std::string kFault = "File I/O error: column 'file_path' contains invalid UTF-8: invalid utf-8 sequence of 1 "
                           "bytes from index 0";

// Functions with a name, a file and a line each, calling one another.
SharedGraph code_graph() {
  SharedGraph graph = tessel::testing::new_empty_graph();
  std::vector<storage::NodeIndex> nodes;
  for (int i = 0; i < kFunctions; ++i) {
    nodes.push_back(io::testing::add_node(*graph, "Function", Value::string("pkg::f" + std::to_string(i)),
                                          Value::string("f" + std::to_string(i)),
                                          {{"name", Value::string("f" + std::to_string(i))},
                                           {"file_path", Value::string("src/m" + std::to_string(i % 5) + ".py")},
                                           {"line_number", Value::int64(i + 1)}}));
  }
  for (int i = 1; i < kFunctions; ++i) io::testing::add_edge(*graph, nodes[i], nodes[i - 1], "CALLS");
  return graph;
}

// The first text byte of `file_path` made invalid UTF-8 (the text follows the row offsets and the end
// offset): the section's CRC is written again, so the open takes the file and the column fails at its
// first read.
void break_file_path(io::SectionBytes& payload) {
  for (const auto& record : storage::column_store::packed_records_within(payload)) {
    if (record.name != "file_path") continue;
    const auto at = static_cast<std::size_t>(record.blob.data() - payload.data()) + 8 * (kFunctions + 1);
    payload[at] = 0xFF;
  }
}

SharedGraph opened_file(const std::filesystem::path& path) {
  auto loaded = io::load_graph_path(path, io::LoadOptions{});
  if (!loaded) ADD_FAILURE() << loaded.error().message;
  return loaded ? *loaded : nullptr;
}

// The graph saved and opened again, undamaged.
SharedGraph opened_intact(const tessel::testing::TempDir& dir) {
  SharedGraph original = code_graph();
  EXPECT_TRUE(io::save_graph_locked(original, dir / "g.tsl").has_value());
  return opened_file(dir / "g.tsl");
}

SharedGraph opened_broken(const tessel::testing::TempDir& dir) {
  SharedGraph original = code_graph();
  EXPECT_TRUE(io::save_graph_locked(original, dir / "g.tsl").has_value());
  const auto broken =
      io::testing::with_section_payload(tessel::testing::read_file(dir / "g.tsl"), "columns:Function", break_file_path);
  EXPECT_FALSE(broken.empty());
  tessel::testing::write_file(dir / "broken.tsl", broken);
  return opened_file(dir / "broken.tsl");
}

// A road's answer: its error's text, or "answered" with what it answered.
using Road = std::function<std::string(DirGraph&)>;

std::string statement(DirGraph& graph, const std::string& text) {
  const auto result = languages::cypher::write::execute_mut(graph, text, languages::cypher::statement::ExecuteOptions{});
  return result ? "answered" : result.error().message();
}

std::string described(DirGraph& graph) {
  const auto document = description::describe(graph, description::DescribeOptions{});
  return document ? "answered " + *document : document.error();
}

std::string described_type(DirGraph& graph) {
  description::DescribeOptions options;
  options.types = std::vector<std::string>{"Function"};
  const auto document = description::describe(graph, options);
  return document ? "answered " + *document : document.error();
}

std::string explored(DirGraph& graph) {
  explore::ExploreOptions options;
  options.include_source = false;
  const auto report = explore::explore_report(graph, "f3", options, {});
  return report ? "answered " + *report : report.error();
}

std::string entity(DirGraph& graph) {
  const auto lookup = engine::find_code_entity(graph, "pkg::f3", std::nullopt);
  if (!lookup) return lookup.error();
  const auto* found = std::get_if<engine::CodeEntity>(&*lookup);
  return found ? "answered " + found->file_path.value_or("no file") : "answered no entity";
}

struct RoadCase {
  std::string name;
  Road road;
};
void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }

const std::vector<RoadCase> kRoads = {
    {"Statement", [](DirGraph& g) { return statement(g, "MATCH (f:Function {id: 'pkg::f3'}) RETURN f.file_path"); }},
    {"Description", described},
    {"TypeDescription", described_type},
    {"Exploration", explored},
    {"CodeEntity", entity},
};

class ReadsOutsideStatements : public ::testing::TestWithParam<RoadCase> {};

// Each road, as the first reader of the damaged column and after a statement has met it.
TEST_P(ReadsOutsideStatements, GiveTheStatementsFileFault) {
  tessel::testing::TempDir dir;
  for (const bool statement_first : {false, true}) {
    SharedGraph graph = opened_broken(dir);
    ASSERT_NE(graph, nullptr);
    if (statement_first) {
      ASSERT_EQ(statement(*graph, "MATCH (f:Function) RETURN f.file_path"), kFault);
    }
    EXPECT_EQ(GetParam().road(*graph), kFault) << "after a statement: " << statement_first;
  }
}

// The same roads over the file as saved answer from it, so the fault above is the column's alone.
TEST_P(ReadsOutsideStatements, AnswerFromAnIntactFile) {
  tessel::testing::TempDir dir;
  SharedGraph graph = opened_intact(dir);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(GetParam().road(*graph).substr(0, 8), "answered");
}

INSTANTIATE_TEST_SUITE_P(Roads, ReadsOutsideStatements, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return info.param.name; });

TEST(ReadsOutsideStatementsLookup, FindsTheFileOfAnIntactEntity) {
  tessel::testing::TempDir dir;
  SharedGraph graph = opened_intact(dir);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(entity(*graph), "answered src/m3.py");
}

}  // namespace
}  // namespace tessel::graph
