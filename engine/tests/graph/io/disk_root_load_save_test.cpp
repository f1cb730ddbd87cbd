#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "support/disk_mode_graph.hpp"

namespace tessel::graph::io {
namespace {

std::string current_text(const std::filesystem::path& root) {
  std::ifstream in(root / "CURRENT");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct DirectoryLoadCase {
  const char* name;
  std::optional<StorageMode> mode;
  const char* refusal;  // null: the directory opens as a disk-mode graph
};

class DirectoryLoad : public ::testing::TestWithParam<DirectoryLoadCase> {};

constexpr const char* kDirectoryTail =
    "': the directory *is* the graph (CSR + mmap), not a payload a portable backend could adopt. Open a `.tsl` "
    "file rather than a disk-graph directory, or export the data and rebuild it in the mode you want.";

TEST_P(DirectoryLoad, ADirectoryOpensInDiskModeOrIsRefusedNamingTheMode) {
  const dir_graph::DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  disk.graph.reset();
  const auto root = disk.dir->path() / "graph";
  LoadOptions options;
  options.storage_mode = GetParam().mode;
  auto loaded = load_graph_path(root, options);
  if (GetParam().refusal != nullptr) {
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidInput);
    EXPECT_EQ(loaded.error().message,
              std::string("this graph is a disk-mode directory, which cannot be converted to '") + GetParam().refusal +
                  kDirectoryTail);
    return;
  }
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  ASSERT_NE((*loaded)->store.backend.disk(), nullptr);
  EXPECT_EQ(storage::storage_node_count((*loaded)->store.backend), storage::storage_node_count(memory.store.backend));
  EXPECT_EQ(storage::storage_edge_count((*loaded)->store.backend), storage::storage_edge_count(memory.store.backend));
}

INSTANTIATE_TEST_SUITE_P(Modes, DirectoryLoad,
                         ::testing::Values(DirectoryLoadCase{"none", std::nullopt, nullptr},
                                           DirectoryLoadCase{"disk", StorageMode::Disk, nullptr},
                                           DirectoryLoadCase{"memory", StorageMode::Memory, "memory"},
                                           DirectoryLoadCase{"mapped", StorageMode::Mapped, "mapped"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiskRootSave, ASaveToTheRootPublishesItsNextGenerationAndOpensAgain) {
  const dir_graph::DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  const auto root = disk.dir->path() / "graph";
  const std::string before = current_text(root);
  dir_graph::SharedGraph shared(std::move(disk.graph));
  auto saved = save_graph_locked(shared, root);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_NE(current_text(root), before);
  shared.reset();
  auto again = load_graph_default(root);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(storage::storage_node_count((*again)->store.backend), storage::storage_node_count(memory.store.backend));
}

TEST(DiskRootSave, ASaveToAnotherPathIsRefusedAndWritesNothingThere) {
  const dir_graph::DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  auto disk = tessel::testing::disk_mode_graph(memory);
  const auto root = disk.dir->path() / "graph";
  const std::string before = current_text(root);
  dir_graph::SharedGraph shared(std::move(disk.graph));
  const auto elsewhere = disk.dir->path() / "elsewhere.tsl";
  auto saved = save_graph_to_path(shared, elsewhere);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "a disk-mode graph is saved into its own directory '" + root.string() +
                                       "', not to '" + elsewhere.string() + "'");
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  EXPECT_EQ(current_text(root), before);
}

}  // namespace
}  // namespace tessel::graph::io
