#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builder/working_tree_build.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "source_paths.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"
#include "support/param_names.hpp"

// The code graph of a real directory of this repository, built as `vantrel build` builds it, with declared
// equality and range indexes and a constraint, copied into disk mode and saved as a root: the open, and the
// open after a save of the reopened graph with one of its properties changed, hold every node, relationship,
// index and constraint of the graph kept in memory through the same writes.
namespace vantrel::ingest {
namespace {

namespace fs = std::filesystem;
using tessel::graph::dir_graph::DirGraph;

const char* const kDeclarations[] = {
    "CREATE INDEX FOR (f:Function) ON (f.name)",
    "CREATE RANGE INDEX FOR (f:Function) ON (f.line_number)",
    "CREATE INDEX FOR (c:Class) ON (c.name)",
    "CREATE CONSTRAINT FOR (f:Function) REQUIRE f.name IS NOT NULL",
};

// Lookups through each declared index, whose rows the listing alone does not show.
const char* const kLookups[] = {
    "MATCH (f:Function) WHERE f.name IN ['load', 'save', 'open', 'main'] RETURN f.qualified_name ORDER BY f.qualified_name",
    "MATCH (f:Function) WHERE f.line_number >= 100 AND f.line_number < 120 RETURN f.qualified_name ORDER BY f.qualified_name",
    "MATCH (c:Class) WHERE c.name STARTS WITH 'Disk' RETURN c.qualified_name ORDER BY c.qualified_name",
};

std::vector<std::string> listing(const DirGraph& graph) {
  return tessel::testing::whole_graph_listing_and_lookups(graph, kLookups);
}

class RealTreeDiskRoot : public ::testing::TestWithParam<const char*> {};

TEST_P(RealTreeDiskRoot, EverySaveAndOpenKeepsTheWholeListing) {
  TreeBuildRequest request;
  request.source = fs::canonical(fs::path(VANTREL_SOURCE_DIR) / GetParam());
  auto built = build_working_tree(request);
  ASSERT_TRUE(built.has_value()) << built.error();
  DirGraph memory = **built;
  for (const char* text : kDeclarations) tessel::testing::run_write(memory, text);
  const std::vector<std::string> first = listing(memory);
  // A real tree, not a sketch: thousands of rows, every section filled.
  ASSERT_GT(first.size(), 2000u);

  auto root = tessel::testing::reopened_disk_mode_graph(memory);
  EXPECT_EQ(listing(*root.graph), first);

  const char* const change = "MATCH (f:Function) WHERE f.line_number % 10 = 3 SET f.line_number = f.line_number + 1";
  tessel::testing::run_write(memory, change);
  tessel::testing::run_write(*root.graph, change);
  const std::vector<std::string> second = listing(memory);
  ASSERT_NE(second, first);
  auto saved = tessel::graph::io::save_disk_dir_graph(*root.graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  root.graph.reset();
  auto opened = tessel::graph::io::load_disk_graph_dir(root.dir->path() / "graph");
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(listing(**opened), second);
}

INSTANTIATE_TEST_SUITE_P(Trees, RealTreeDiskRoot, ::testing::Values("engine/src/graph/io", "ingest/src"),
                         [](const auto& info) { return tessel::test_support::gtest_name(info.param); });

}  // namespace
}  // namespace vantrel::ingest
