#include "graph/storage/disk/disk_graph_save.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codec/json/sealed_object.hpp"
#include "graph/storage/disk/csr_build.hpp"
#include "graph/storage/disk/disk_graph_create.hpp"
#include "graph/storage/disk/disk_test_files.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "graph/storage/mapped/file_checksum.hpp"
#include "support/param_names.hpp"
#include "support/root_checksums.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;
using test_files::read_text;
using test_files::seed_empty_graph;
using test_files::write_completion_record;
using test_files::write_text;

// The length and CRC-32 of each array file of a segment directory, read from the files themselves: what a
// summary must record for the open to find the files unchanged.
std::map<std::string, mapped::FileChecksum, std::less<>> checksums_on_disk(const fs::path& segment_dir) {
  std::map<std::string, mapped::FileChecksum, std::less<>> out;
  for (const char* name : {kNodeSlotsFile, kEdgeEndpointsFile, kOutOffsetsFile, kOutEdgesFile, kInOffsetsFile, kInEdgesFile}) {
    const auto size = fs::file_size(segment_dir / name);
    const auto crc = mapped::file_prefix_crc32(segment_dir / name, size);
    EXPECT_TRUE(crc.has_value()) << name;
    out.emplace(name, mapped::FileChecksum{size, crc.value_or(0)});
  }
  return out;
}

// Nodes of two types with one freed slot in the middle, edges of three types, a self-loop, a parallel
// pair and a removed edge.
DiskTopology small_graph() {
  DiskTopology topology;
  for (std::uint32_t i = 0; i < 6; ++i) topology.add_node(i % 2 == 0 ? 40 : 41, i);
  topology.add_edge(0, 1, 7);
  topology.add_edge(0, 1, 7);
  topology.add_edge(2, 2, 8);
  topology.add_edge(5, 0, 9);
  topology.add_edge(3, 4, 8);
  topology.remove_edge(4);
  topology.remove_node(3);  // slot 3 is freed, so the slots run past the live nodes
  return topology;
}

TEST(DiskGraphSave, WritesTheWholeGraphAsOneSegment) {
  TempDir dir;
  auto topology = small_graph();
  const auto nodes = topology.node_indices();
  const auto edges = topology.edge_references();
  ASSERT_TRUE(disk_graph_save(topology, dir.path()).has_value());

  SegmentSummary expected;
  expected.node_id_hi = 6;
  expected.edge_count = 4;
  expected.conn_types = {7, 8, 9};
  expected.node_type_counts = {{40, 3}, {41, 2}};
  expected.file_checksums = checksums_on_disk(dir / "seg_000");
  EXPECT_EQ(topology.segments, std::vector<SegmentSummary>{expected});
  EXPECT_EQ(topology.sealed_nodes_bound, 5u);

  auto opened = open_topology(dir.path());
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(opened->segments, std::vector<SegmentSummary>{expected});
  EXPECT_EQ(opened->sealed_nodes_bound, 5u);
  EXPECT_EQ(opened->node_indices(), nodes);
  EXPECT_EQ(opened->edge_references(), edges);
  for (const char* name : {kNodeSlotsFile, kEdgeEndpointsFile, kOutOffsetsFile, kOutEdgesFile, kInOffsetsFile, kInEdgesFile}) {
    EXPECT_TRUE(fs::is_regular_file(dir / "seg_000" / name)) << name;
  }
}

TEST(DiskGraphSave, AnEmptyGraphListsOneEmptySegment) {
  TempDir dir;
  DiskTopology topology;
  ASSERT_TRUE(disk_graph_save(topology, dir.path()).has_value());
  const auto text = read_text(dir / "seg_manifest.json");
  EXPECT_EQ(codec::json::json_object_seal(text), codec::json::SealState::Intact) << text;
  // The checksum records of the empty arrays are compared with the files below.
  EXPECT_EQ(tessel::testing::without_segment_checksums(text),
            "{\n  \"segments\": [\n    {\n      \"segment_id\": 0,\n      \"node_id_lo\": 0,\n      \"node_id_hi\": 0,\n"
            "      \"edge_count\": 0,\n      \"conn_types\": [],\n      \"node_type_counts\": {},\n"
            "      \"indexed_prop_ranges\": []\n    }\n  ]\n}");
  auto read = read_segment_manifest(dir.path());
  ASSERT_TRUE(read.has_value()) << read.error().message;
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ(read->front().file_checksums, checksums_on_disk(dir / "seg_000"));
}

// The arrays are created exclusively: a directory that already holds a graph is refused, its files
// untouched, and the graph keeps its sealed bound and its segments.
TEST(DiskGraphSave, NeverWritesOverAnExistingGraph) {
  TempDir dir;
  auto first = small_graph();
  ASSERT_TRUE(disk_graph_save(first, dir.path()).has_value());
  const auto slots_before = read_text(dir / "seg_000" / kNodeSlotsFile);
  const auto manifest_before = read_text(dir / "seg_manifest.json");

  DiskTopology other;
  other.add_node(40, 0);
  other.segments = {SegmentSummary{}};
  auto saved = disk_graph_save(other, dir.path());
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().message.find((dir / "seg_000" / kNodeSlotsFile).string()), std::string::npos) << saved.error().message;
  EXPECT_EQ(other.sealed_nodes_bound, 0u);
  EXPECT_EQ(other.segments, std::vector<SegmentSummary>{SegmentSummary{}});
  EXPECT_EQ(read_text(dir / "seg_000" / kNodeSlotsFile), slots_before);
  EXPECT_EQ(read_text(dir / "seg_manifest.json"), manifest_before);
}

// A saved graph whose manifest is damaged: every truncation is refused naming the manifest, and every
// bit flip is refused naming it or opens.
TEST(DiskGraphSave, ADamagedManifestIsRefusedNamingIt) {
  TempDir dir;
  auto topology = small_graph();
  ASSERT_TRUE(disk_graph_save(topology, dir.path()).has_value());
  const auto path = dir / "seg_manifest.json";
  const auto good = tessel::testing::read_file(path);
  test_files::for_each_damage(good, [&](const std::vector<std::uint8_t>& bytes, bool truncated, const std::string& what) {
    tessel::testing::write_file(path, bytes);
    auto opened = open_topology(dir.path());
    if (opened) {
      EXPECT_FALSE(truncated) << what << " opened";
    } else {
      EXPECT_NE(opened.error().message.find(path.string()), std::string::npos) << what << ": " << opened.error().message;
    }
  });
  fs::remove(path);
  auto without = open_topology(dir.path());
  ASSERT_TRUE(without.has_value()) << without.error().message;
  EXPECT_TRUE(without->segments.empty());
}

// Three nodes and two edges saved whole into `graph_dir`, then read back from it.
std::expected<DiskTopology, IoError> saved_three_nodes(const fs::path& graph_dir) {
  DiskTopology topology;
  for (std::uint32_t i = 0; i < 3; ++i) topology.add_node(40, i);
  topology.add_edge(0, 1, 7);
  topology.add_edge(2, 0, 8);
  if (auto saved = disk_graph_save(topology, graph_dir); !saved) return std::unexpected(saved.error());
  return open_topology(graph_dir);
}

// Sealing links the segments of the directory read from, so a graph whose base arrays differ from them, or
// that has nothing new, is refused before anything is written.
TEST(DiskGraphSeal, AGraphWithOtherChangesIsNotSealed) {
  TempDir dir;
  auto opened = saved_three_nodes(dir / "first");
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  {
    // Only additions: sealed (into a directory of its own, so the refusals below write elsewhere).
    auto copy = open_topology(dir / "first");
    ASSERT_TRUE(copy.has_value());
    copy->add_edge(copy->add_node(41, 3), 1, 7);
    auto sealed = disk_graph_seal(*copy, dir / "first", dir / "sealed");
    ASSERT_TRUE(sealed.has_value()) << sealed.error().message;
  }
  const std::string refusal = "the graph cannot be sealed: it has no new node, or changes other than added nodes and edges";
  auto unchanged = disk_graph_seal(*opened, dir / "first", dir / "second");
  ASSERT_FALSE(unchanged.has_value());
  EXPECT_EQ(unchanged.error().message, refusal);
  opened->add_node(40, 9);
  opened->remove_edge(0);
  auto sealed = disk_graph_seal(*opened, dir / "first", dir / "second");
  ASSERT_FALSE(sealed.has_value());
  EXPECT_EQ(sealed.error().message, refusal);
  EXPECT_FALSE(fs::exists(dir / "second"));
  EXPECT_EQ(opened->segments.size(), 1u);
}

// A CSR build replaces the arrays read from the segments, so new nodes after it are not sealed onto them.
TEST(DiskGraphSeal, AGraphRebuiltSinceItWasReadIsNotSealed) {
  TempDir dir;
  auto opened = saved_three_nodes(dir / "first");
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  // The same node slots, the edges rebuilt with a different second edge.
  opened->pending_edges = MmapOrVec<EdgeEndpoints>::from_vec({{0, 1, 7}, {1, 2, 9}});
  auto built = disk_csr_build(*opened, dir / "work" / "seg_000", {});
  ASSERT_TRUE(built.has_value()) << built.error().message;
  opened->add_node(41, 3);
  EXPECT_FALSE(disk_graph_can_seal(*opened));
  auto sealed = disk_graph_seal(*opened, dir / "first", dir / "second");
  ASSERT_FALSE(sealed.has_value());
  EXPECT_FALSE(fs::exists(dir / "second"));
}

// A created graph, changed, then saved as generations of its root.
struct SaveGenerationTest : ::testing::Test {
  TempDir dir;
  fs::path root = dir.path() / "graph";
  CreatedDiskGraph created = [this] {
    auto made = disk_graph_create(root, ExistingRoot::refuse, seed_empty_graph);
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
  }();
  DiskTopology& topology = created.topology;
  DiskGenerationBinding binding;

  void change(std::uint32_t round) {
    const auto first = topology.add_node(40 + round, round);
    const auto second = topology.add_node(41, round);
    topology.add_edge(first, second, 7 + round);
    topology.add_edge(second, second, 8);
  }
};

TEST_F(SaveGenerationTest, PublishesTheNextGenerationAndReadsIt) {
  change(0);
  const auto edges = topology.edge_references();
  auto saved = disk_graph_save_generation(topology, binding, created.write_state, write_completion_record);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  auto current = read_current_generation(root);
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->number, std::optional<std::uint64_t>(2));
  EXPECT_EQ(*saved, current->directory);
  EXPECT_EQ(binding.generation, std::optional<std::uint64_t>(2));
  EXPECT_EQ(topology.edge_references(), edges);
  EXPECT_EQ(*topology.edge_endpoints.backing_path(), *saved / "seg_000" / kEdgeEndpointsFile);
  ASSERT_EQ(topology.segments.size(), 1u);
  EXPECT_EQ(topology.segments[0].node_id_hi, 2u);
  EXPECT_EQ(topology.sealed_nodes_bound, 2u);
  EXPECT_FALSE(created.write_state.writer_lock) << "the writer lock outlived the save";

  // The next change and save take the lock afresh; nodes and edges only added are sealed as a segment.
  change(1);
  const auto more = topology.edge_references();
  auto again = disk_graph_save_generation(topology, binding, created.write_state, write_completion_record);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(binding.generation, std::optional<std::uint64_t>(3));
  EXPECT_EQ(topology.edge_references(), more);
  ASSERT_EQ(topology.segments.size(), 2u);
  EXPECT_EQ(topology.segments[0].node_id_hi, 2u);
  EXPECT_EQ(topology.segments[0].conn_types, (std::set<std::uint64_t>{7, 8}));
  SegmentSummary sealed{1, 2, 4, 2, {8}, {{41, 2}}, {}, {}};
  sealed.file_checksums = checksums_on_disk(*again / "seg_001");
  EXPECT_EQ(topology.segments[1], sealed);
  // The first segment's files are shared unchanged, and its summary keeps their checksums.
  EXPECT_EQ(topology.segments[0].file_checksums, checksums_on_disk(*again / "seg_000"));
  EXPECT_EQ(topology.sealed_nodes_bound, 4u);
  auto manifest = read_segment_manifest(*again);
  ASSERT_TRUE(manifest.has_value()) << manifest.error().message;
  EXPECT_EQ(*manifest, topology.segments);
}

struct SealChoiceCase {
  std::string name;
  std::function<void(DiskTopology&)> change;
  std::size_t segments;  // after the save
};
void PrintTo(const SealChoiceCase& c, std::ostream* os) { *os << c.name; }

class SealChoiceTest : public SaveGenerationTest, public ::testing::WithParamInterface<SealChoiceCase> {};

// Only a graph whose changes since its last save are new nodes and their edges is sealed; any other change
// is saved whole. Either way the saved generation holds exactly the graph.
TEST_P(SealChoiceTest, OnlyAdditionsAreSealed) {
  change(0);
  topology.add_node(42, 9);
  ASSERT_TRUE(disk_graph_save_generation(topology, binding, created.write_state, write_completion_record).has_value());
  GetParam().change(topology);
  const auto nodes = topology.node_indices();
  const auto edges = topology.edge_references();
  auto saved = disk_graph_save_generation(topology, binding, created.write_state, write_completion_record);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(topology.segments.size(), GetParam().segments);
  auto opened = open_topology(*saved);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(opened->segments.size(), GetParam().segments);
  EXPECT_EQ(opened->node_indices(), nodes);
  EXPECT_EQ(opened->edge_references(), edges);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SealChoiceTest,
    ::testing::Values(
        SealChoiceCase{"nodes and edges added", [](DiskTopology& t) { t.add_edge(t.add_node(43, 0), 0, 7); }, 2},
        SealChoiceCase{"a node added alone", [](DiskTopology& t) { t.add_node(43, 0); }, 2},
        SealChoiceCase{"only an edge added", [](DiskTopology& t) { t.add_edge(1, 0, 7); }, 1},
        SealChoiceCase{"an edge removed", [](DiskTopology& t) {
                         t.add_node(43, 0);
                         t.remove_edge(0);
                       }, 1},
        SealChoiceCase{"a node removed", [](DiskTopology& t) {
                         t.add_node(43, 0);
                         t.remove_node(2);
                       }, 1},
        SealChoiceCase{"a node changed", [](DiskTopology& t) {
                         t.remove_node(2);
                         t.add_node(43, 0);  // takes the freed slot below the sealed bound
                       }, 1}),
    test_support::CaseName{});

// A graph read from its files, unchanged since, is saved as those very arrays; a change afterwards is
// saved afresh.
TEST_F(SaveGenerationTest, AnUnchangedGraphIsSavedAsItsArrays) {
  change(0);
  topology.remove_edge(0);
  auto first = disk_graph_save_generation(topology, binding, created.write_state, write_completion_record);
  ASSERT_TRUE(first.has_value()) << first.error();
  const auto edges = topology.edge_references();
  auto second = disk_graph_save_generation(topology, binding, created.write_state, write_completion_record);
  ASSERT_TRUE(second.has_value()) << second.error();
  for (const char* name : {kNodeSlotsFile, kEdgeEndpointsFile, kOutOffsetsFile, kOutEdgesFile, kInOffsetsFile, kInEdgesFile}) {
    EXPECT_EQ(read_text(*second / "seg_000" / name), read_text(*first / "seg_000" / name)) << name;
  }
  EXPECT_EQ(read_text(*second / kDiskMetaFileName), read_text(*first / kDiskMetaFileName));
  EXPECT_EQ(read_text(*second / "seg_manifest.json"), read_text(*first / "seg_manifest.json"));
  EXPECT_EQ(topology.edge_references(), edges);

  topology.add_edge(0, 0, 12);
  auto third = disk_graph_save_generation(topology, binding, created.write_state, write_completion_record);
  ASSERT_TRUE(third.has_value()) << third.error();
  EXPECT_EQ(topology.edge_references().size(), edges.size() + 1);
  EXPECT_EQ(topology.segments[0].conn_types, (std::set<std::uint64_t>{8, 12}));
}

// The arrays a CSR build leaves in the working directory, a removed edge among them, are saved as they
// are and open, checked, as the generation.
TEST_F(SaveGenerationTest, TheArraysOfACsrBuildAreSavedAsTheyAre) {
  for (std::uint32_t i = 0; i < 5; ++i) topology.add_node(40 + i % 2, i);
  topology.pending_edges = MmapOrVec<EdgeEndpoints>::from_vec(
      {{0, 1, 7}, {kNoIndex, kNoIndex, 0}, {4, 4, 8}, {3, 0, 7}, {0, 1, 9}, {2, 3, 8}});
  auto built = disk_csr_build(topology, created.data_dir, {});
  ASSERT_TRUE(built.has_value()) << built.error().message;
  const auto edges = topology.edge_references();
  ASSERT_EQ(edges.size(), 5u);
  const std::vector<const char*> arrays{kNodeSlotsFile, kEdgeEndpointsFile, kOutOffsetsFile,
                                        kOutEdgesFile,  kInOffsetsFile,     kInEdgesFile};
  // The built files keep room past their elements; the saved ones hold exactly the elements.
  const std::vector<std::size_t> element_bytes{
      topology.node_slots.len() * sizeof(NodeSlot),     topology.edge_endpoints.len() * sizeof(EdgeEndpoints),
      topology.out_offsets.len() * sizeof(std::uint64_t), topology.out_edges.len() * sizeof(CsrEntry),
      topology.in_offsets.len() * sizeof(std::uint64_t),  topology.in_edges.len() * sizeof(CsrEntry)};
  std::vector<std::string> built_bytes;
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    built_bytes.push_back(read_text(created.data_dir / arrays[i]).substr(0, element_bytes[i]));
    ASSERT_EQ(built_bytes[i].size(), element_bytes[i]) << arrays[i];
  }
  auto saved = disk_graph_save_generation(topology, binding, created.write_state, write_completion_record);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(topology.edge_references(), edges);
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    EXPECT_EQ(read_text(*saved / "seg_000" / arrays[i]), built_bytes[i]) << arrays[i];
  }
  ASSERT_EQ(topology.segments.size(), 1u);
  EXPECT_EQ(topology.segments[0].edge_count, 5u);
  EXPECT_EQ(topology.segments[0].conn_types, (std::set<std::uint64_t>{7, 8, 9}));
  EXPECT_EQ(topology.segments[0].node_type_counts, (std::map<std::uint64_t, std::uint32_t>{{40, 3}, {41, 2}}));
}

TEST_F(SaveGenerationTest, AFailedCompletionPublishesNothing) {
  change(0);
  auto saved = disk_graph_save_generation(topology, binding, created.write_state,
                                          [](const fs::path&) -> std::expected<void, std::string> {
                                            return std::unexpected(std::string("column stores could not be written"));
                                          });
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "column stores could not be written");
  auto current = read_current_generation(root);
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->number, std::optional<std::uint64_t>(1));
  EXPECT_EQ(topology.node_indices().size(), 2u) << "the graph lost its changes";
}

TEST_F(SaveGenerationTest, ARootLockedByAnotherWriterIsRefused) {
  change(0);
  ASSERT_TRUE(disk_graph_save_generation(topology, binding, created.write_state, write_completion_record).has_value());
  DiskWriterLockSlot other;
  auto held = disk_writer_lock_acquire(other, root);
  ASSERT_TRUE(held.has_value()) << held.error().message;
  change(1);
  auto saved = disk_graph_save_generation(topology, binding, created.write_state, write_completion_record);
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().starts_with("Failed to save disk graph at '" + root.string() + "': ")) << saved.error();
  EXPECT_EQ(read_current_generation(root)->number, std::optional<std::uint64_t>(2));
}

// A handle whose ownership of the root has ended (another handle writes it now) saves into a root of its
// own and never publishes into the one it left.
TEST_F(SaveGenerationTest, AHandleWhoseOwnershipEndedSavesIntoItsOwnRoot) {
  change(0);
  ASSERT_TRUE(disk_graph_save_generation(topology, binding, created.write_state, write_completion_record).has_value());
  created.write_state.writer_lock_slot->ownership_ended = true;
  change(1);
  const auto edges = topology.edge_references();
  auto saved = disk_graph_save_generation(topology, binding, created.write_state, write_completion_record);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(read_current_generation(root)->number, std::optional<std::uint64_t>(2));
  EXPECT_NE(created.write_state.root, root);
  EXPECT_EQ(binding.root, created.write_state.root);
  EXPECT_FALSE(saved->string().starts_with(root.string() + "/")) << *saved;
  EXPECT_TRUE(fs::is_directory(*saved)) << "the generation the graph reads was deleted";
  EXPECT_EQ(topology.edge_references(), edges);
}

// A generation that is published but does not read back (here its manifest is cut off once the root points
// at it) is saved all the same: the graph goes on reading the generation it read, and its next save writes
// everything again from there.
TEST_F(SaveGenerationTest, APublishedGenerationThatDoesNotReadBackIsNoFailedSave) {
  change(0);
  ASSERT_TRUE(disk_graph_save_generation(topology, binding, created.write_state, write_completion_record).has_value());
  const auto read_before = binding.data_dir;
  change(1);
  const auto edges = topology.edge_references();
  ::testing::internal::CaptureStderr();
  auto saved = disk_graph_save_generation(topology, binding, created.write_state, write_completion_record,
                                          [&](std::string_view step) {
                                            if (step != "root_synced") return;
                                            auto current = read_current_generation(root);
                                            ASSERT_TRUE(current.has_value());
                                            write_text(current->directory / "seg_manifest.json", "");
                                          });
  const std::string warned = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, read_current_generation(root)->directory);
  EXPECT_NE(warned.find("warning: the save was published as '" + saved->string() + "', but reading it back failed"),
            std::string::npos)
      << warned;
  EXPECT_EQ(binding.data_dir, read_before);
  EXPECT_EQ(topology.edge_references(), edges);
  {
    // Let go as after any save: a copy of the graph, which the next write makes, takes the lock itself.
    DiskWriterLockSlot copy;
    auto held = disk_writer_lock_acquire(copy, root);
    EXPECT_TRUE(held.has_value()) << held.error().message;
  }

  change(2);
  const auto all = topology.edge_references();
  auto again = disk_graph_save_generation(topology, binding, created.write_state, write_completion_record);
  ASSERT_TRUE(again.has_value()) << again.error();
  auto reopened = open_topology(*again);
  ASSERT_TRUE(reopened.has_value()) << reopened.error().message;
  EXPECT_EQ(reopened->edge_references(), all);
  EXPECT_EQ(reopened->node_indices(), topology.node_indices());
  EXPECT_EQ(binding.data_dir, *again / "seg_000");
}

class SpecialFileTest : public SaveGenerationTest, public ::testing::WithParamInterface<std::string> {};

// A pipe in place of any file of a saved root is refused as no regular file, and the open returns rather
// than waiting for a writer that never comes.
TEST_P(SpecialFileTest, APipeInPlaceOfAFileIsRefusedWithoutBlocking) {
  change(0);
  ASSERT_TRUE(disk_graph_save_generation(topology, binding, created.write_state, write_completion_record).has_value());
  const auto generation = read_current_generation(root)->directory;
  const fs::path path = GetParam() == "CURRENT" ? root / "CURRENT" : generation / GetParam();
  ASSERT_TRUE(fs::exists(path)) << path;
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto current = read_current_generation(root);
  std::string refusal = current ? "" : current.error().message;
  if (current) {
    auto opened = open_topology(current->directory);
    ASSERT_FALSE(opened.has_value());
    refusal = opened.error().message;
  }
  EXPECT_NE(refusal.find("not a regular file"), std::string::npos) << refusal;
}

INSTANTIATE_TEST_SUITE_P(Names, SpecialFileTest,
                         ::testing::Values("CURRENT", "seg_manifest.json", "disk_graph_meta.json",
                                           "seg_000/node_slots.bin", "seg_000/edge_endpoints.bin",
                                           "seg_000/out_offsets.bin", "seg_000/in_edges.bin"));

// A writer killed at each step of a save: the root opens at the generation published last, with exactly
// the graph saved there, and the next save goes on from it.
TEST_F(SaveGenerationTest, AKilledSaveLeavesTheLastPublishedGeneration) {
  std::vector<std::string_view> steps(std::begin(kSaveSteps), std::end(kSaveSteps));
  steps.insert(steps.end(), std::begin(kPublishSteps), std::end(kPublishSteps));
  const auto switch_at = std::find(steps.begin(), steps.end(), "pointer_replaced") - steps.begin();
  ASSERT_LT(static_cast<std::size_t>(switch_at), steps.size());
  change(0);
  ASSERT_TRUE(disk_graph_save_generation(topology, binding, created.write_state, write_completion_record).has_value());
  auto published_edges = topology.edge_references();
  for (std::size_t kill_at = 0; kill_at < steps.size(); ++kill_at) {
    const auto before = read_current_generation(root);
    ASSERT_TRUE(before.has_value());
    change(1);
    const auto killed_edges = topology.edge_references();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)disk_graph_save_generation(topology, binding, created.write_state, write_completion_record,
                                       [&](std::string_view step) {
                                         if (step == steps[kill_at]) ::raise(SIGKILL);
                                       });
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << steps[kill_at];

    const bool switched = static_cast<std::ptrdiff_t>(kill_at) >= switch_at;
    auto current = read_current_generation(root);
    ASSERT_TRUE(current.has_value()) << steps[kill_at] << ": " << current.error().message;
    EXPECT_EQ(*current->number, *before->number + (switched ? 1 : 0)) << steps[kill_at];
    auto opened = open_topology(current->directory);
    ASSERT_TRUE(opened.has_value()) << steps[kill_at] << ": " << opened.error().message;
    EXPECT_EQ(opened->edge_references(), switched ? killed_edges : published_edges) << steps[kill_at];

    // This process saves on from what the root holds now.
    auto saved = disk_graph_save_generation(topology, binding, created.write_state, write_completion_record);
    ASSERT_TRUE(saved.has_value()) << steps[kill_at] << ": " << saved.error();
    EXPECT_GT(*binding.generation, *current->number) << steps[kill_at];
    auto reopened = open_topology(*saved);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->edge_references(), killed_edges) << steps[kill_at];
    // Every save here only adds, so each is a seal: one more segment than the generation it read.
    EXPECT_EQ(reopened->segments.size(), kill_at + 2) << steps[kill_at];
    published_edges = killed_edges;
  }
}

}  // namespace
}  // namespace tessel::graph::storage::disk
