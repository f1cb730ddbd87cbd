/*
 * Opens and saves disk roots through open_graph, open_graph_in_mode and save_graph. The
 * parameterized test opens one directory per case and expects either the whole graph, judged by
 * node and edge counts, or a refusal text. The save tests read the CURRENT file before and after:
 * it must change when the graph is saved into its own root and stay the same when another path is
 * refused. Handles are reset before a root is opened again.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "graph/engine/graphs.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/engine/storage_modes.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/storage/backend_reads.hpp"
#include "support/disk_mode_graph.hpp"

// The front ends' road to a disk root: a directory opens as a disk-mode graph (or is refused in another
// mode), and a save of a disk-mode graph publishes the next generation of its own directory.
namespace tessel::graph::engine {
namespace {

// A file that can't be opened gives an empty string, not an error.
std::string current_text(const std::filesystem::path& root) {
  std::ifstream in(root / "CURRENT");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The name also becomes the suffix of the generated test, so it must be unique and hold only
// letters, digits or underscores.
struct DirectoryOpenCase {
  const char* name;
  std::optional<StorageMode> mode;  // none: `open_graph`, which asks for no mode
  const char* refusal;              // null: the directory opens as a disk-mode graph
};

class DirectoryOpen : public ::testing::TestWithParam<DirectoryOpenCase> {};

TEST_P(DirectoryOpen, ADirectoryOpensInDiskModeOrIsRefusedNamingTheMode) {
  const dir_graph::DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  disk.graph.reset();
  const auto root = disk.dir->path() / "graph";
  // A missing mode and StorageMode::disk must lead to the same result, as both cases carry a null
  // refusal.
  auto opened = GetParam().mode ? open_graph_in_mode(root, *GetParam().mode) : open_graph(root);
  if (GetParam().refusal != nullptr) {
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), GetParam().refusal);
    // The memory and mapped cases end here; there is no graph to count.
    return;
  }
  ASSERT_TRUE(opened.has_value()) << opened.error();
  // A graph rebuilt in another form could have equal counts, so the test first asks whether the
  // directory itself is the store.
  ASSERT_TRUE(graph_directory_is_store(**opened));
  EXPECT_EQ(storage::storage_node_count(graph_backend(*(*opened))), storage::storage_node_count(graph_backend(memory)));
  EXPECT_EQ(storage::storage_edge_count(graph_backend(*(*opened))), storage::storage_edge_count(graph_backend(memory)));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DirectoryOpen,
    ::testing::Values(
        DirectoryOpenCase{"none", std::nullopt, nullptr}, DirectoryOpenCase{"disk", StorageMode::disk, nullptr},
        DirectoryOpenCase{"memory", StorageMode::memory,
                          "this graph is a disk-mode directory, which cannot be converted to 'memory': the directory "
                          "*is* the graph (CSR + mmap), not a payload a portable backend could adopt. Open a `.tsl` "
                          "file rather than a disk-graph directory, or export the data and rebuild it in the mode you "
                          "want."},
        DirectoryOpenCase{"mapped", StorageMode::mapped,
                          "this graph is a disk-mode directory, which cannot be converted to 'mapped': the directory "
                          "*is* the graph (CSR + mmap), not a payload a portable backend could adopt. Open a `.tsl` "
                          "file rather than a disk-graph directory, or export the data and rebuild it in the mode you "
                          "want."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiskRootSave, ASaveToTheRootPublishesItsNextGenerationAndOpensAgain) {
  const dir_graph::DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  const auto root = disk.dir->path() / "graph";
  const std::string before = current_text(root);
  // The handle moves into `shared`, so the reset of `shared` below is what lets go of the graph;
  // `disk` still keeps the temporary directory.
  Graph shared(std::move(disk.graph));
  auto saved = save_graph(shared, root);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  // Only a difference is asked for, not a certain generation name.
  EXPECT_NE(current_text(root), before);
  shared.reset();
  auto again = open_graph(root);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(storage::storage_node_count(graph_backend(*(*again))), storage::storage_node_count(graph_backend(memory)));
}

TEST(DiskRootSave, ASaveToAnotherPathIsRefusedAndWritesNothingThere) {
  const dir_graph::DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  auto disk = tessel::testing::disk_mode_graph(memory);
  const auto root = disk.dir->path() / "graph";
  const std::string before = current_text(root);
  Graph shared(std::move(disk.graph));
  const auto elsewhere = disk.dir->path() / "elsewhere.tsl";
  auto saved = save_graph(shared, elsewhere);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "a disk-mode graph is saved into its own directory '" + root.string() + "', not to '" +
                               elsewhere.string() + "'");
  // The refusal must leave no trace: neither the other path nor the root's current generation may
  // change.
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  EXPECT_EQ(current_text(root), before);
}

}  // namespace
}  // namespace tessel::graph::engine
