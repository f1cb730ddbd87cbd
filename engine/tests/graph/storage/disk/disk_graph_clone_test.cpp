#include "graph/storage/disk/disk_graph_clone.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "graph/storage/disk/disk_graph_create.hpp"
#include "graph/storage/disk/disk_graph_save.hpp"
#include "graph/storage/disk/disk_test_files.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;

std::vector<std::string> paths_below(const fs::path& dir) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A graph saved as generation 2 of a fresh root, read from its mapped files, with one change on top.
struct CloneTest : ::testing::Test {
  TempDir dir;
  fs::path root = dir.path() / "graph";
  CreatedDiskGraph created = [this] {
    auto made = disk_graph_create(root, ExistingRoot::refuse, test_files::seed_empty_graph);
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
  }();
  DiskTopology& topology = created.topology;
  DiskGenerationBinding binding;

  void SetUp() override {
    for (std::uint32_t i = 0; i < 4; ++i) topology.add_node(40, i);
    topology.add_edge(0, 1, 7);
    topology.add_edge(1, 2, 8);
    topology.add_edge(3, 3, 7);
    auto saved = disk_graph_save_generation(topology, binding, created.write_state,
                                            test_files::write_completion_record);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    topology.add_edge(2, 0, 9);  // an overlay over the mapped arrays
  }
};

TEST_F(CloneTest, MapsTheSameFilesReadOnlyAndCreatesNoFile) {
  const auto before = paths_below(root);
  auto copy = disk_graph_try_clone(topology, binding, created.write_state);
  ASSERT_TRUE(copy.has_value()) << copy.error().message;
  EXPECT_EQ(paths_below(root), before);
  EXPECT_EQ(copy->topology.node_indices(), topology.node_indices());
  EXPECT_EQ(copy->topology.edge_references(), topology.edge_references());
  EXPECT_EQ(copy->topology.segments, topology.segments);
  ASSERT_NE(copy->topology.edge_endpoints.backing_path(), nullptr);
  EXPECT_EQ(*copy->topology.edge_endpoints.backing_path(), *topology.edge_endpoints.backing_path());
  EXPECT_EQ(copy->binding.generation, binding.generation);

  // Changes on either side stay on that side, and the published files are never written.
  const auto files = test_files::read_text(binding.data_dir / kEdgeEndpointsFile);
  const auto source_edges = topology.edge_references();
  copy->topology.add_edge(0, 0, 11);
  copy->topology.remove_edge(0);
  copy->topology.add_node(41, 9);
  EXPECT_EQ(topology.edge_references(), source_edges);
  EXPECT_EQ(topology.node_indices().size(), 4u);
  topology.remove_edge(1);
  EXPECT_EQ(copy->topology.edge_references().size(), 4u);
  EXPECT_EQ(test_files::read_text(binding.data_dir / kEdgeEndpointsFile), files);
}

TEST_F(CloneTest, AFileBackedPendingTableIsCopiedIntoMemory) {
  auto pending = MmapOrVec<EdgeEndpoints>::create_new_file(dir / "pending.bin", 4);
  ASSERT_TRUE(pending.has_value()) << pending.error().message;
  topology.pending_edges = std::move(*pending);
  ASSERT_TRUE(topology.pending_edges.push({0, 1, 7}).has_value());
  ASSERT_TRUE(topology.pending_edges.push({1, 2, 8}).has_value());
  auto copy = disk_graph_try_clone(topology, binding, created.write_state);
  ASSERT_TRUE(copy.has_value()) << copy.error().message;
  EXPECT_EQ(copy->topology.pending_edges.backing_path(), nullptr);
  EXPECT_EQ(copy->topology.pending_edges.to_vec(), topology.pending_edges.to_vec());
  ASSERT_TRUE(copy->topology.pending_edges.push({2, 3, 9}).has_value());
  EXPECT_EQ(topology.pending_edges.len(), 2u);
}

TEST_F(CloneTest, TheGenerationStaysPinnedUntilBothGraphsAreGone) {
  const auto generation = *binding.generation;
  {
    auto copy = disk_graph_try_clone(topology, binding, created.write_state);
    ASSERT_TRUE(copy.has_value()) << copy.error().message;
    // A later generation, so that the one the copy reads becomes prunable.
    auto saved = disk_graph_save_generation(topology, binding, created.write_state,
                                            test_files::write_completion_record);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    auto report = prune_generations(root, 0);
    EXPECT_EQ(report.pinned, std::vector<std::uint64_t>{generation});
  }
  auto report = prune_generations(root, 0);
  EXPECT_EQ(report.removed, std::vector<std::uint64_t>{generation});
}

TEST_F(CloneTest, TheCopyIsNoWriterAndTakesItsOwnLock) {
  // The source is a writer again (its overlay asks for a working directory), so the copy cannot take the
  // root while the source holds it, and its slot is its own.
  ASSERT_TRUE(disk_prepare_write(created.write_state).has_value());
  const auto working = created.write_state.working_dir->path();
  {
    auto copy = disk_graph_try_clone(topology, binding, created.write_state);
    ASSERT_TRUE(copy.has_value()) << copy.error().message;
    EXPECT_FALSE(copy->write_state.writer_lock);
    EXPECT_FALSE(copy->write_state.working_dir);
    EXPECT_NE(copy->write_state.writer_lock_slot, created.write_state.writer_lock_slot);
    EXPECT_FALSE(disk_prepare_write(copy->write_state).has_value());
    EXPECT_TRUE(created.write_state.writer_lock->held());
    // The source's working directory lives on while the copy may map from it.
    created.write_state.working_dir.reset();
    EXPECT_TRUE(fs::exists(working));
  }
  EXPECT_FALSE(fs::exists(working));

  // A source whose ownership has ended gives a copy whose ownership has ended too.
  created.write_state.writer_lock_slot->ownership_ended = true;
  auto ended = disk_graph_try_clone(topology, binding, created.write_state);
  ASSERT_TRUE(ended.has_value());
  EXPECT_TRUE(ended->write_state.writer_lock_slot->ownership_ended);
}

// An array whose file cannot be opened a second time ends the copy with an error naming the array: here
// no descriptor is left, so duplicating the out-edge file fails (the arrays before it are in memory).
TEST(DiskGraphClone, AnArrayThatCannotBeMappedAgainEndsTheCopyNamingIt) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime opens a pipe to test whether memory it checks is readable; with no descriptor
  // left it takes every object it checks for a bad one.
  GTEST_SKIP() << "needs a process whose runtime opens no descriptor of its own";
#endif
  TempDir dir;
  DiskTopology topology;
  topology.node_slots = MmapOrVec<NodeSlot>::from_vec({NodeSlot{40, 0, NodeSlot::kLive}});
  topology.out_offsets = MmapOrVec<std::uint64_t>::from_vec({0, 0});
  auto out_edges = MmapOrVec<CsrEntry>::create_new_file(dir / "out_edges.bin", 4);
  ASSERT_TRUE(out_edges.has_value()) << out_edges.error().message;
  topology.out_edges = std::move(*out_edges);
  DiskGenerationBinding binding;
  DiskWriteState write_state;

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit none_left = before;
  none_left.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none_left), 0);
  auto copy = disk_graph_try_clone(topology, binding, write_state);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);

  ASSERT_FALSE(copy.has_value());
  EXPECT_EQ(copy.error().message, "failed to clone disk out edges snapshot: " + IoError::from_errno(EMFILE).message);
}

}  // namespace
}  // namespace tessel::graph::storage::disk
