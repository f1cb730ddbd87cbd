/*
 * Checks how disk_graph_create sets up a graph root: a seed callback fills a stage directory, the
 * stage is published as a numbered generation, and CURRENT names it. The returned object also owns
 * the writer lock, so how long a test keeps it decides whether the next creation on that root can
 * get in. After a refusal or a failure the tests look at CURRENT, or compare whole trees through
 * files_below, to show that nothing was published.
 */
#include "graph/storage/disk/disk_graph_create.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "graph/storage/disk/disk_test_files.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;

using test_files::seed_empty_graph;

// Every regular file below a directory with its bytes, by relative path.
std::map<std::string, std::string> files_below(const fs::path& dir) {
  // The map is ordered by relative path, so two snapshots compare equal whatever order the
  // directories are walked in. Empty directories leave no trace in it.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = test_files::read_text(entry.path());
  }
  return files;
}

TEST(DiskGraphCreate, PublishesAnEmptyFirstGeneration) {
  TempDir dir;
  const auto root = dir.path() / "graph";
  auto created = disk_graph_create(root, ExistingRoot::refuse, seed_empty_graph);
  ASSERT_TRUE(created.has_value()) << created.error();
  EXPECT_EQ(test_files::read_text(root / "CURRENT"), "gen_00000000000000000001\n");
  EXPECT_EQ(created->generation.number, std::optional<std::uint64_t>(1));
  EXPECT_EQ(created->topology.node_slot_count(), 0u);
  ASSERT_TRUE(created->write_state.writer_lock && created->write_state.writer_lock->held());
  EXPECT_TRUE(fs::is_directory(created->data_dir));
  EXPECT_EQ(created->data_dir.parent_path(), created->write_state.working_dir->path());
  // Only the published generation may remain under generations; a stage directory left there would
  // show up as a second name.
  std::vector<std::string> staged;
  for (const auto& entry : fs::directory_iterator(root / "generations")) {
    staged.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(staged, std::vector<std::string>{"gen_00000000000000000001"});
  // Reading the generation back from its directory tests the published files and not the topology
  // that the creation returned.
  auto opened = open_topology(created->generation.directory);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_TRUE(opened->node_indices().empty());
  EXPECT_TRUE(opened->edge_references().empty());
}

// A root that already holds a graph is refused, byte for byte untouched; the root's own "seg_000" would
// have been truncated by an empty graph bound to it.
TEST(DiskGraphCreate, RefusesARootThatHoldsAGraph) {
  struct Case {
    std::string name;
    bool generations;  // CURRENT and a generation, or the flat layout's record
  };
  for (const auto& c : {Case{"generations", true}, Case{"flat", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto root = dir.path() / "graph";
    if (c.generations) {
      // The result is a temporary that ends with this statement, so the refusal below comes from
      // the graph found there and not from a writer still holding the root.
      ASSERT_TRUE(disk_graph_create(root, ExistingRoot::refuse, seed_empty_graph).has_value());
    } else {
      // The flat layout has its topology files directly in the root and no CURRENT, so this case
      // is refused only if creation looks for the layout's own record too.
      DiskTopology topology;
      topology.add_node(5, 0);
      ASSERT_TRUE(write_topology(topology, root).has_value());
    }
    const auto before = files_below(root);
    auto again = disk_graph_create(root, ExistingRoot::refuse, seed_empty_graph);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "Failed to create disk graph at '" + root.string() +
                                 "': it already holds a disk graph (CURRENT or disk_graph_meta.json); open it, or "
                                 "create with replace to publish an empty generation over it");
    EXPECT_EQ(files_below(root), before);
  }
}

TEST(DiskGraphCreate, ReplacingPublishesOverTheOldGenerationWithoutTouchingIt) {
  TempDir dir;
  const auto root = dir.path() / "graph";
  fs::path first_generation;
  {
    // This result must be gone before the replacing call: while it lives it holds the writer lock,
    // and then even a replacing creation is refused. Only the directory path outlives the block.
    auto first = disk_graph_create(root, ExistingRoot::refuse, seed_empty_graph);
    ASSERT_TRUE(first.has_value()) << first.error();
    first_generation = first->generation.directory;
  }
  const auto old_files = files_below(first_generation);
  auto replaced = disk_graph_create(root, ExistingRoot::replace, seed_empty_graph);
  ASSERT_TRUE(replaced.has_value()) << replaced.error();
  EXPECT_EQ(replaced->generation.number, std::optional<std::uint64_t>(2));
  EXPECT_EQ(test_files::read_text(root / "CURRENT"), "gen_00000000000000000002\n");
  EXPECT_EQ(files_below(first_generation), old_files);
}

TEST(DiskGraphCreate, ARootWithAnActiveWriterIsRefused) {
  TempDir dir;
  const auto root = dir.path() / "graph";
  auto first = disk_graph_create(root, ExistingRoot::refuse, seed_empty_graph);
  ASSERT_TRUE(first.has_value()) << first.error();
  // ExistingRoot::replace lifts the refusal over an existing graph, not the one over a live
  // writer, and first is still in scope here.
  auto second = disk_graph_create(root, ExistingRoot::replace, seed_empty_graph);
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(second.error().starts_with("Failed to create disk graph at '" + root.string() + "': disk graph " +
                                         root.string() + " already has an active writer: "))
      << second.error();
  EXPECT_EQ(test_files::read_text(root / "CURRENT"), "gen_00000000000000000001\n");
}

TEST(DiskGraphCreate, ASeedFailurePublishesNothing) {
  TempDir dir;
  const auto root = dir.path() / "graph";
  // The error of the seed comes back unchanged, whereas a failure to publish gets a prefix naming
  // the root.
  auto created = disk_graph_create(root, ExistingRoot::refuse,
                                   [](const fs::path&) -> std::expected<void, std::string> { return std::unexpected("seed broke"); });
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), "seed broke");
  EXPECT_FALSE(fs::exists(root / "CURRENT"));
  // A later creation is not refused by what the failed one left.
  auto retried = disk_graph_create(root, ExistingRoot::refuse, seed_empty_graph);
  ASSERT_TRUE(retried.has_value()) << retried.error();
  // The retry still gets number 1, so the failed creation used up no generation number.
  EXPECT_EQ(retried->generation.number, std::optional<std::uint64_t>(1));
}

TEST(DiskGraphCreate, AnIncompleteSeedIsNotPublished) {
  TempDir dir;
  const auto root = dir.path() / "graph";
  // This seed writes the topology files but no completion record, and reports success. The refusal
  // therefore comes from the publishing step, which must notice the gap before CURRENT appears.
  auto created = disk_graph_create(root, ExistingRoot::refuse, [](const fs::path& stage) -> std::expected<void, std::string> {
    if (auto written = write_topology(DiskTopology{}, stage); !written) return std::unexpected(written.error().message);
    return {};
  });
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), "Failed to publish the initial generation for disk graph at '" + root.string() +
                                 "': publish: generation stage is missing completion metadata");
  EXPECT_FALSE(fs::exists(root / "CURRENT"));
}

}  // namespace
}  // namespace tessel::graph::storage::disk
