#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_entry.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/storage_conversion.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "source_paths.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"
#include "support/temp_dir.hpp"

// The graph of this repository's engine sources as `vantrel build` saves it, opened, given the indexes and the
// constraint a user declares, and carried through every stop of its storage: the `.tsl` saved and opened again,
// the mapped form and back, a disk root saved and opened, that root saved and opened once more. Each stop holds
// the whole listing of the graph before the trip: every node, relationship, property, index and constraint.
namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;
using tessel::graph::dir_graph::DirGraph;
using tessel::graph::engine::Graph;

const std::vector<std::string> kDeclarations{
    "CREATE INDEX FOR (f:Function) ON (f.name)",
    "CREATE RANGE INDEX FOR (f:Function) ON (f.line_number)",
    "CREATE CONSTRAINT FOR (m:Module) REQUIRE m.module IS UNIQUE",
};

// Rows found through each declared index; the listing shows the declarations, these show what they answer.
const char* const kLookups[] = {
    "MATCH (f:Function) WHERE f.name IN ['save', 'open', 'load'] RETURN f.id ORDER BY f.id",
    "MATCH (f:Function) WHERE f.line_number > 200 AND f.line_number <= 210 RETURN f.id ORDER BY f.id",
};

std::vector<std::string> listing(const DirGraph& graph) {
  return tessel::testing::whole_graph_listing_and_lookups(graph, kLookups);
}

// The listing of `graph` at one stop of the trip against the listing before it: the first row that differs
// (a listing of a real tree holds a hundred thousand rows, too many to print whole).
void expect_listing(const DirGraph& graph, const std::vector<std::string>& before, const char* stop) {
  const std::vector<std::string> rows = listing(graph);
  const auto differ = std::mismatch(rows.begin(), rows.end(), before.begin(), before.end());
  if (differ.first == rows.end() && differ.second == before.end()) return;
  ADD_FAILURE() << stop << ": row " << (differ.first - rows.begin()) << " is \""
                << (differ.first == rows.end() ? "<end>" : *differ.first) << "\", before the trip \""
                << (differ.second == before.end() ? "<end>" : *differ.second) << "\" (" << rows.size() << " rows, "
                << before.size() << " before)";
}

// The rows under a listing's section heading "-- <name> (<count>)", by the count the heading states.
std::size_t section_rows(const std::vector<std::string>& rows, const std::string& name) {
  for (const std::string& row : rows) {
    if (row.starts_with("-- " + name + " (")) return std::stoul(row.substr(name.size() + 5));
  }
  return 0;
}

Graph opened(const fs::path& path) {
  auto graph = tessel::graph::engine::open_graph(path);
  if (!graph) throw std::runtime_error(graph.error());
  return *graph;
}

class RealTreeRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    tessel::graph::engine::Engine engine;
    const std::vector<std::string> arguments{"vantrel", "build", std::string(VANTREL_SOURCE_DIR) + "/engine", "-o",
                                             (dir_.path() / "engine.tsl").string()};
    ::testing::internal::CaptureStdout();
    const Invocation built = invoke_cli(arguments, engine);
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(built.exit_status.has_value());
    ASSERT_TRUE(built.result.has_value()) << built.result.error().chain_text();
  }

  tessel::testing::TempDir dir_;
};

TEST_F(RealTreeRoundTrip, EveryStopKeepsTheWholeListing) {
  Graph graph = opened(dir_.path() / "engine.tsl");
  tessel::testing::run_writes(*graph, kDeclarations);
  const std::vector<std::string> before = listing(*graph);
  // A real tree: every section of the listing is filled, the lookups find rows.
  for (const char* section : {"nodes", "relationships", "indexes", "constraints"}) {
    EXPECT_GT(section_rows(before, section), 0u) << section;
  }
  EXPECT_GT(section_rows(before, "nodes"), 1000u);
  EXPECT_GT(before.size(), section_rows(before, "nodes") + section_rows(before, "relationships") + 10);

  // The `.tsl` saved with its declarations and opened again.
  const fs::path declared = dir_.path() / "declared.tsl";
  auto saved = tessel::graph::engine::save_graph(graph, declared);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  Graph reopened = opened(declared);
  expect_listing(*reopened, before, "the saved .tsl");

  // The mapped form and back to memory.
  auto mapped = std::make_shared<DirGraph>(*reopened);
  reopened.reset();
  using tessel::graph::storage::StorageMode;
  auto to_mapped = tessel::graph::dir_graph::convert_storage_mode(*mapped, StorageMode::Mapped);
  ASSERT_TRUE(to_mapped.has_value()) << to_mapped.error();
  expect_listing(*mapped, before, "mapped");
  auto to_memory = tessel::graph::dir_graph::convert_storage_mode(*mapped, StorageMode::Default);
  ASSERT_TRUE(to_memory.has_value()) << to_memory.error();
  expect_listing(*mapped, before, "back in memory");

  // A disk root made from the graph, saved and opened; then saved again from the open and opened once more.
  auto root = tessel::testing::reopened_disk_mode_graph(*mapped);
  expect_listing(*root.graph, before, "the disk root");
  auto again = tessel::graph::io::save_disk_dir_graph(*root.graph);
  ASSERT_TRUE(again.has_value()) << again.error();
  root.graph.reset();
  auto root_opened = tessel::graph::io::load_disk_graph_dir(root.dir->path() / "graph");
  ASSERT_TRUE(root_opened.has_value()) << root_opened.error().message;
  expect_listing(**root_opened, before, "the disk root saved again");
}

}  // namespace
}  // namespace vantrel::cli
