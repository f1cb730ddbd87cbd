/*
 * Parses storage mode words and creates or opens graphs in temporary directories, then checks the
 * results, the refusal texts and what is left on the file system. The word table drives one
 * parameterized test, while the creation tests pass a path and a mode to create_graph_in_mode and
 * then to open_graph_in_mode. The two modes differ in when they touch the disk: a disk graph's
 * root stands as soon as it is created and can be reopened, but a mapped graph leaves its path
 * absent until a save.
 */
#include "graph/engine/storage_modes.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_reads.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::engine {
namespace {

struct ModeWordCase {
  const char* word;
  std::optional<StorageMode> mode;  // none: refused
};

class StorageModeWords : public ::testing::TestWithParam<ModeWordCase> {};

TEST_P(StorageModeWords, NamesAreExactAndOthersAreRefusedNamingTheWord) {
  auto mode = parse_storage_mode(GetParam().word);
  if (GetParam().mode) {
    ASSERT_TRUE(mode.has_value()) << mode.error();
    EXPECT_EQ(*mode, *GetParam().mode);
  } else {
    ASSERT_FALSE(mode.has_value());
    EXPECT_EQ(mode.error(), "Unknown storage mode '" + std::string(GetParam().word) +
                                "'. Expected 'memory', 'mapped', or 'disk'.");
  }
}

// Matching is exact, with no case folding and no trimming, so 'Disk' and ' disk' are refused
// although 'disk' is taken. 'default' is a second word for memory, yet the refusal text lists just
// the other three.
INSTANTIATE_TEST_SUITE_P(Words, StorageModeWords,
                         ::testing::Values(ModeWordCase{"memory", StorageMode::memory},
                                           ModeWordCase{"default", StorageMode::memory},
                                           ModeWordCase{"mapped", StorageMode::mapped},
                                           ModeWordCase{"disk", StorageMode::disk},
                                           ModeWordCase{"Disk", std::nullopt}, ModeWordCase{" disk", std::nullopt},
                                           ModeWordCase{"Memory", std::nullopt}, ModeWordCase{"MEMORY", std::nullopt},
                                           ModeWordCase{" memory", std::nullopt}, ModeWordCase{"mapped ", std::nullopt},
                                           ModeWordCase{"", std::nullopt}));

TEST(DiskGraphCreation, ACreatedRootOpensAsAnEmptyDiskGraph) {
  tessel::testing::TempDir dir;
  const auto root = dir.path() / "fresh";
  auto created = create_graph_in_mode(root, StorageMode::disk);
  ASSERT_TRUE(created.has_value()) << created.error();
  EXPECT_TRUE(graph_directory_is_store(**created));
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "CURRENT"));
  // Drops the created handle so that the open below has to work from what creation left on disk.
  created->reset();
  auto opened = open_graph_in_mode(root, StorageMode::disk);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_TRUE(graph_directory_is_store(**opened));
  EXPECT_EQ(storage::storage_node_count(graph_backend(*(*opened))), 0u);
  // A second creation finds the root standing and leaves it as it is.
  auto again = create_graph_in_mode(root, StorageMode::disk);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "Failed to create disk graph at '" + root.string() +
                               "': something already stands there; a disk graph is created only where nothing stands "
                               "yet");
}

TEST(DiskGraphCreation, NoRootIsMadeThroughALink) {
  tessel::testing::TempDir dir;
  const auto target = dir.path() / "target";
  const auto dangling = dir.path() / "dangling";
  const auto to_directory = dir.path() / "to_directory";
  // The link's target is never created, so a check that follows links would find nothing at this
  // path; the link itself has to be noticed.
  ASSERT_EQ(::symlink(target.c_str(), dangling.c_str()), 0);
  std::filesystem::create_directory(dir.path() / "real");
  ASSERT_EQ(::symlink((dir.path() / "real").c_str(), to_directory.c_str()), 0);
  for (const auto& link : {dangling, to_directory}) {
    auto created = create_graph_in_mode(link, StorageMode::disk);
    ASSERT_FALSE(created.has_value()) << link;
    EXPECT_EQ(created.error(), "Failed to create disk graph at '" + link.string() +
                                   "': it is a symbolic link; a disk graph is created only where nothing stands yet");
  }
  // The refusal alone is not enough: creation must also leave nothing behind the links, neither a
  // new directory at the missing target nor entries in the real one.
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "real"));
}

// Mapped storage is made where nothing stands, as memory storage is: nothing is written until the first save,
// and a path that does not exist is no graph to open.
TEST(MappedGraphCreation, IsEmptyMappedAndWritesNothingUntilSaved) {
  tessel::testing::TempDir dir;
  auto created = create_graph_in_mode(dir.path() / "m.tsl", StorageMode::mapped);
  ASSERT_TRUE(created.has_value()) << created.error();
  EXPECT_EQ(graph_backend(*(*created)).kind(), storage::BackendKind::Mapped);
  EXPECT_EQ(storage::storage_node_count(graph_backend(*(*created))), 0u);
  // The whole temporary directory is checked, so a side file under another name would fail the
  // test too.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  auto opened = open_graph_in_mode(dir.path() / "m.tsl", StorageMode::mapped);
  ASSERT_FALSE(opened.has_value());
  // A refused open must not create the file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "m.tsl"));
}

}  // namespace
}  // namespace tessel::graph::engine
