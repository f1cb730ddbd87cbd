/*
 * Checks how a disk graph moves from its own working directory onto a generation it has just
 * published. The fixture creates a graph, changes it and saves it, so a test starts with a writer
 * that still holds its lock and a saved generation the graph does not read yet. The tests then
 * rebind to a good generation, to two in a row with a prune afterwards, and to one whose metadata
 * is broken. Topology, binding and write state are changed in place, so the same objects are
 * looked at before and after the call.
 */
#include "graph/storage/disk/generation_rebind.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "graph/storage/disk/csr_build.hpp"
#include "graph/storage/disk/disk_graph_create.hpp"
#include "graph/storage/disk/disk_test_files.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;

using test_files::seed_empty_graph;

// Saves a topology as the root's next generation and answers its directory.
fs::path save_generation(const DiskTopology& topology, const fs::path& root) {
  // The completion file is written before the stage is moved into the publish call, which uses the
  // stage up. The checks are EXPECT because a failing ASSERT returns void, which a function with a
  // result cannot do.
  auto staged = stage_next_generation(root);
  EXPECT_TRUE(staged.has_value());
  EXPECT_TRUE(write_topology(topology, staged->stage_dir).has_value());
  test_files::write_text(staged->stage_dir / kCompletionFileName, "{}");
  auto published = disk_generation_publish(std::move(*staged));
  EXPECT_TRUE(published.has_value()) << published.error().message;
  return *published;
}

// The binding starts without a generation; a successful rebind fills it in.
struct SavedGraph {
  CreatedDiskGraph created;
  DiskGenerationBinding binding;
};

SavedGraph changed_graph(const fs::path& root);

// A changed graph at a fresh root, with its edges as they stood, and its first save published.
struct RebindTest : ::testing::Test {
  // Members are initialised in the order they stand here, and later ones use earlier ones. The
  // topology is a reference into the graph, so a rebind shows through it, while the edges and the
  // working path are copies taken before a rebind can replace or remove what they describe.
  TempDir dir;
  fs::path root = dir.path() / "graph";
  SavedGraph graph = changed_graph(root);
  DiskTopology& topology = graph.created.topology;
  std::vector<DiskEdgeRef> edges_before = topology.edge_references();
  fs::path working = graph.created.write_state.working_dir->path();
  fs::path published = save_generation(topology, root);
};

// A created graph with nodes and edges: some built into its working directory, some still in overlays.
SavedGraph changed_graph(const fs::path& root) {
  auto created = disk_graph_create(root, ExistingRoot::refuse, seed_empty_graph);
  EXPECT_TRUE(created.has_value());
  auto& topology = created->topology;
  for (std::uint32_t i = 0; i < 6; ++i) topology.add_node(3, i);
  // Edge i runs from i % 6 to (i * 5) % 6: edge 2, removed further down, goes from node 2 to node
  // 4.
  for (std::uint32_t i = 0; i < 12; ++i) topology.add_edge(i % 6, (i * 5) % 6, 7 + i % 2);
  std::vector<EdgeEndpoints> table;
  for (std::uint32_t edge = 0; edge < topology.edge_slot_count(); ++edge) table.push_back(topology.endpoints(edge));
  topology.pending_edges = MmapOrVec<EdgeEndpoints>::from_vec(std::move(table));
  EXPECT_TRUE(disk_csr_build(topology, created->data_dir, {}).has_value());
  topology.add_edge(5, 5, 9);  // in the overlays over the built arrays
  topology.remove_edge(2);
  return {std::move(*created), {}};
}

TEST_F(RebindTest, ReadsThePublishedGenerationAndLetsTheWriterGo) {

  auto rebound = disk_graph_bootstrap(topology, graph.binding, graph.created.write_state, root, published);
  ASSERT_TRUE(rebound.has_value()) << rebound.error().message;
  auto current = read_current_generation(root);
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(graph.binding.generation, current->number);
  // Creating the graph made generation 1, so the fixture's save is generation 2.
  EXPECT_EQ(graph.binding.generation, std::optional<std::uint64_t>(2));
  EXPECT_EQ(topology.edge_references(), edges_before);
  EXPECT_TRUE(topology.appended_edges.empty() && topology.removed_edges.empty() && topology.appended_nodes.empty());
  EXPECT_EQ(*topology.edge_endpoints.backing_path(), published / "seg_000" / kEdgeEndpointsFile);
  EXPECT_FALSE(fs::exists(working)) << "the working directory outlived the rebind";
  DiskWriterLockSlot other;
  EXPECT_TRUE(disk_writer_lock_acquire(other, root).has_value()) << "the writer lock is still held";
}

TEST_F(RebindTest, PruningSparesTheGenerationAnotherGraphReads) {
  const auto second = published;
  ASSERT_TRUE(disk_graph_bootstrap(topology, graph.binding, graph.created.write_state, root, second).has_value());
  // Another graph of this process reads generation 2 while the first moves on to generation 3.
  auto reader_pin = generation_pin_acquire(second / "seg_000");
  // The first rebind let the writer go, so the graph has to be made ready for writing again before
  // it takes another edge.
  ASSERT_TRUE(disk_prepare_write(graph.created.write_state).has_value());
  topology.add_edge(0, 1, 7);
  const auto third = save_generation(topology, root);
  ASSERT_TRUE(disk_graph_bootstrap(topology, graph.binding, graph.created.write_state, root, third).has_value());

  auto report = prune_generations(root, 0);
  EXPECT_EQ(report.removed, std::vector<std::uint64_t>{1});
  EXPECT_EQ(report.pinned, std::vector<std::uint64_t>{2});
  // Generation 2 goes as soon as this pin does, which also shows that the first graph stopped
  // holding it when it moved to generation 3.
  reader_pin.reset();
  report = prune_generations(root, 0);
  EXPECT_EQ(report.removed, std::vector<std::uint64_t>{2});
  EXPECT_TRUE(fs::exists(third));
}

TEST_F(RebindTest, AGenerationThatDoesNotOpenChangesNothing) {
  // A lone brace is not a complete JSON document, so the metadata cannot be parsed.
  test_files::write_text(published / kDiskMetaFileName, "{");
  auto rebound = disk_graph_bootstrap(topology, graph.binding, graph.created.write_state, root, published);
  ASSERT_FALSE(rebound.has_value());
  EXPECT_TRUE(rebound.error().message.starts_with("invalid disk graph metadata '" + (published / kDiskMetaFileName).string() + "'"))
      << rebound.error().message;
  EXPECT_EQ(topology.edge_references(), edges_before);
  EXPECT_FALSE(graph.binding.generation.has_value());
  // The writer must keep its lock after a failed rebind, because its changes still live in the
  // working directory and overlays.
  EXPECT_TRUE(graph.created.write_state.writer_lock && graph.created.write_state.writer_lock->held());
}

}  // namespace
}  // namespace tessel::graph::storage::disk
