/*
 * Builds the same random or hand-made graph in an in-memory backend and in a disk topology, then
 * checks that both give the same answers after writing, reopening, changing and sealing. The
 * paired graphs share node numbers, while a table translates disk edge numbers into in-memory
 * ones, so changes must go through the pair and not to one side alone. Another group of tests
 * damages written files, or the set of segment directories, and expects opening to refuse them
 * with a message naming the path at fault. Every directory written to is under a temporary one
 * made by the test.
 */
#include "graph/storage/disk/disk_topology.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <set>
#include <string>
#include <tuple>

#include "graph/storage/backend.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/disk/disk_graph_create.hpp"
#include "graph/storage/disk/disk_graph_save.hpp"
#include "graph/storage/disk/disk_test_files.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "support/param_names.hpp"
#include "support/root_checksums.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk {
namespace {

using datatypes::Value;
using tessel::testing::TempDir;
namespace fs = std::filesystem;

// The last entry of a case's type filters comes from here, and random edges index it with `% 3`,
// so the array and those moduli must change together.
const std::uint64_t kTypes[] = {InternedKey::from_name("CALLS").value, InternedKey::from_name("IMPORTS").value,
                                InternedKey::from_name("DEFINES").value};
// Entry 0 doubles as the peer type by which expect_same_answers filters its counts.
const std::uint64_t kNodeTypes[] = {InternedKey::from_name("Function").value, InternedKey::from_name("Module").value};

// source, target, type. Edge numbers are left out: the in-memory graph reuses a removed edge's number, the
// disk graph never does.
using EdgeKey = std::tuple<std::uint32_t, std::uint32_t, std::uint64_t>;
using EdgeKeys = std::multiset<EdgeKey>;

// The same changes applied to an in-memory graph and to a disk topology.
struct TwinGraphs {
  GraphBackend memory;
  DiskTopology disk;
  // Entries are never erased, so an entry outlives its edge. This works only while disk edge
  // numbers count up from 0 without gaps, which add_edge asserts.
  std::vector<EdgeIndex> memory_edge_of;  // by disk edge number

  // Both sides must hand out the same node number, because the tests then use one number for both
  // graphs. A failed ASSERT leaves only this helper, not the test that called it.
  void add_node(std::uint64_t type) {
    const auto in_memory = storage_add_node(memory, NodeRecord{Value::null(), Value::null(), InternedKey{type}, PropertyMap{}});
    const auto on_disk = disk.add_node(type, 0);
    ASSERT_EQ(static_cast<std::uint32_t>(in_memory), on_disk);
  }
  // The disk number must equal the table's length before the push, or later lookups would remove
  // the wrong in-memory edge. With 70 edges ever added, removed ones included, the next must be
  // number 70.
  void add_edge(std::uint32_t source, std::uint32_t target, std::uint64_t type) {
    const auto in_memory = storage_add_edge(memory, source, target, EdgeRecord{{}, InternedKey{type}});
    const auto on_disk = disk.add_edge(source, target, type);
    ASSERT_EQ(on_disk, memory_edge_of.size());
    memory_edge_of.push_back(in_memory);
  }
  // Takes a disk edge number. One that was never given out is ignored, and one already removed
  // makes the disk side return false, so random callers may repeat numbers.
  void remove_edge(std::uint32_t edge) {
    if (edge >= memory_edge_of.size()) return;
    const bool on_disk = disk.remove_edge(edge);
    // A removed number may already stand for a newer in-memory edge; only a live disk edge is removed there.
    if (on_disk) {
      EXPECT_TRUE(storage_remove_edge(memory, memory_edge_of[edge]).has_value());
    }
  }
  // Both sides must agree on whether there was a node to remove. Table entries of edges that went
  // with the node stay behind, and remove_edge passes over them because the disk reports them
  // gone.
  void remove_node(std::uint32_t node) {
    const bool in_memory = storage_remove_node(memory, node).has_value();
    EXPECT_EQ(in_memory, disk.remove_node(node));
  }
};

// The type filter is applied here by hand, so the expected answer does not depend on any filtering
// code. No type means edges of every type. Source and target keep their stored order in both
// directions: for incoming edges, `node` is the target.
EdgeKeys memory_edges(const GraphBackend& memory, std::uint32_t node, Direction direction,
                               std::optional<std::uint64_t> type) {
  EdgeKeys out;
  auto edges = storage_node_edges(memory, node, direction);
  while (auto edge = edges.next()) {
    if (type && edge->connection_type.value != *type) continue;
    out.insert({edge->source, edge->target, edge->connection_type.value});
  }
  return out;
}

// Hands the type filter to the disk topology, since its own filtering is what is being compared.
// The multiset drops the order of edges but keeps parallel ones: two equal edges from 0 to 1 must
// appear twice.
EdgeKeys disk_edges(const DiskTopology& disk, std::uint32_t node, DiskDirection direction,
                             std::optional<std::uint64_t> type) {
  EdgeKeys out;
  for (const auto& edge : disk.edges_directed(node, direction, type)) {
    out.insert({edge.source, edge.target, edge.connection_type});
  }
  return out;
}

// Every adjacency question the in-memory graph answers, asked of both.
void expect_same_answers(const GraphBackend& memory, const DiskTopology& disk, const std::string& stage) {
  // Nodes are compared in order as well as by number. A mismatch ends the helper at once, because
  // the loops below ask both graphs about these same numbers.
  std::vector<std::uint32_t> memory_nodes;
  auto nodes = storage_node_indices(memory);
  while (auto node = storage_node_indices_next(nodes)) memory_nodes.push_back(static_cast<std::uint32_t>(*node));
  ASSERT_EQ(disk.node_indices(), memory_nodes) << stage;
  EXPECT_EQ(disk.node_count, storage_node_count(memory)) << stage;
  EXPECT_EQ(disk.edge_count, storage_edge_count(memory)) << stage;

  EdgeKeys all_memory;
  auto references = storage_edge_references(memory);
  while (auto edge = references.next()) all_memory.insert({edge->source, edge->target, edge->connection_type.value});
  EdgeKeys all_disk;
  for (const auto& edge : disk.edge_references()) all_disk.insert({edge.source, edge.target, edge.connection_type});
  EXPECT_EQ(all_disk, all_memory) << stage;

  for (const auto node : memory_nodes) {
    for (const auto& [direction, disk_direction] :
         {std::pair{Direction::Outgoing, DiskDirection::Outgoing}, std::pair{Direction::Incoming, DiskDirection::Incoming}}) {
      // No filter, then one for each edge type: four filters in two directions make eight rounds
      // of questions per node.
      std::vector<std::optional<std::uint64_t>> filters{std::nullopt};
      for (const auto type : kTypes) filters.push_back(type);
      for (const auto& type : filters) {
        const auto expected = memory_edges(memory, node, direction, type);
        EXPECT_EQ(disk_edges(disk, node, disk_direction, type), expected) << stage << " node " << node;
        // The fourth argument restricts the type of the node at the far end, and the last one
        // leaves out self-loops. Here neither is in force, so the count must equal the size of the
        // edge set.
        EXPECT_EQ(disk.count_incident_edges(node, disk_direction, type, std::nullopt, false), expected.size())
            << stage << " node " << node;
        // Both counts are derived from the in-memory edges. If node 1 has the outgoing edges 1 to
        // 1 and 1 to 2, the full count is 2 and the one without loops is 1.
        std::uint64_t loops_excluded = 0, functions = 0;
        for (const auto& [source, target, edge_type] : expected) {
          // The far end of the edge; for a self-loop it is the node itself, which is how loops are
          // recognised.
          const auto peer = direction == Direction::Outgoing ? target : source;
          loops_excluded += peer != node;
          const auto* record = storage_node_record(memory, peer);
          functions += record != nullptr && record->node_type.value == kNodeTypes[0];
        }
        EXPECT_EQ(disk.count_incident_edges(node, disk_direction, type, std::nullopt, true), loops_excluded) << stage;
        // Self-loops are counted here, so a node of the first type with a loop counts itself as a
        // peer.
        EXPECT_EQ(disk.count_incident_edges(node, disk_direction, type, kNodeTypes[0], false), functions) << stage;
      }
    }
  }
}

// `nodes` must be at least 1, because numbers are drawn modulo it. `edges` may be 0: the loops
// that draw modulo it then run no times.
struct ShapeCase {
  std::string name;
  std::uint32_t nodes;
  std::uint32_t edges;
  unsigned seed;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class DiskTopologyDifferentialTest : public ::testing::TestWithParam<ShapeCase> {};

// A random graph with self-loops and parallel edges, changed in memory, written, reopened, changed again
// over the mapped files and written once more: at every stage the disk topology answers as the in-memory
// graph does.
TEST_P(DiskTopologyDifferentialTest, AnswersAsTheInMemoryGraph) {
  const auto& shape = GetParam();
  // A fixed seed gives the same sequence of draws in every run, so a failing shape can be run
  // again.
  std::mt19937 random(shape.seed);
  TwinGraphs twins;
  for (std::uint32_t i = 0; i < shape.nodes; ++i) twins.add_node(kNodeTypes[random() % 2]);
  for (std::uint32_t i = 0; i < shape.edges; ++i) {
    // The draws are made once and given to both graphs, so the twins match whatever order the
    // compiler evaluates the arguments in. The dense shape is sure to hold parallel edges: 150
    // edges over 12 * 12 = 144 ordered pairs must repeat one.
    twins.add_edge(random() % shape.nodes, random() % shape.nodes, kTypes[random() % 3]);
  }
  expect_same_answers(twins.memory, twins.disk, "built in overlays");

  TempDir dir;
  ASSERT_TRUE(write_topology(twins.disk, dir / "first").has_value());
  auto opened = open_topology(dir / "first");
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  // The changes made further down therefore cannot go into the node array itself and have to be
  // kept over it.
  EXPECT_FALSE(opened->node_slots.is_writable()) << "published arrays are mapped read-only";
  // The table of in-memory edges is kept across the swap, so the reopened topology must still know
  // each edge by its old number.
  twins.disk = std::move(*opened);
  expect_same_answers(twins.memory, twins.disk, "reopened");

  // A number may be drawn twice; the second removal then finds nothing on disk and leaves the
  // in-memory graph alone.
  for (std::uint32_t i = 0; i < shape.edges / 4; ++i) twins.remove_edge(random() % shape.edges);
  twins.remove_node(random() % shape.nodes);
  for (std::uint32_t i = 0; i < 3; ++i) twins.add_node(kNodeTypes[random() % 2]);
  // An upper bound for the draws, not a count of live nodes. The node just removed may be drawn
  // too, so the loop skips dead ends and can add fewer than a third of the original edges.
  const auto nodes = shape.nodes + 3;
  for (std::uint32_t i = 0; i < shape.edges / 3; ++i) {
    std::uint32_t source = random() % nodes, target = random() % nodes;
    if (!twins.disk.node_live(source) || !twins.disk.node_live(target)) continue;
    twins.add_edge(source, target, kTypes[random() % 3]);
  }
  expect_same_answers(twins.memory, twins.disk, "changed over the mapping");

  // Needs a directory of its own: the topology still reads arrays mapped from "first", and
  // existing array files are refused as a target.
  ASSERT_TRUE(write_topology(twins.disk, dir / "second").has_value());
  auto reopened = open_topology(dir / "second");
  ASSERT_TRUE(reopened.has_value()) << reopened.error().message;
  // Writing folds the removals and the added edges into plain arrays, so the reopened topology
  // carries neither tombstones nor overflow lists. It is compared directly, since `twins.disk`
  // still holds its changes over the first files.
  EXPECT_FALSE(reopened->has_tombstones);
  EXPECT_TRUE(reopened->overflow_out.empty());
  expect_same_answers(twins.memory, *reopened, "written again");
}

INSTANTIATE_TEST_SUITE_P(Shapes, DiskTopologyDifferentialTest,
                         ::testing::Values(ShapeCase{"empty", 1, 0, 1}, ShapeCase{"sparse", 40, 30, 2},
                                           ShapeCase{"dense", 12, 150, 3}, ShapeCase{"many nodes", 300, 900, 4}),
                         test_support::CaseName{});

// Equal inode numbers within one filesystem mean the same file under two names, which tells a
// shared segment from a copied one. A failed stat is reported and yields 0, as the struct starts
// zeroed.
std::uint64_t inode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

// Whole entries of `width` bytes; the division drops a partial one at the end.
std::uint64_t array_length(const fs::path& path, std::uint64_t width) { return fs::file_size(path) / width; }

// Each save of a root keeps its live generation and the newest one before it (the default count), so a
// root saved many times does not grow by a generation a save.
TEST(DiskTopologySaving, ASaveKeepsTheLiveGenerationAndTheOneBefore) {
  TempDir dir;
  const auto root = dir / "graph";
  auto created = disk_graph_create(root, ExistingRoot::refuse, test_files::seed_empty_graph);
  ASSERT_TRUE(created.has_value()) << created.error();
  TwinGraphs twins;
  // The created topology is empty, as is the in-memory graph, so the pair starts out equal.
  twins.disk = std::move(created->topology);
  DiskGenerationBinding binding;
  std::vector<fs::path> published;
  // The first round adds node 0 alone, as there is no earlier node to link to. Round 3 adds node 3
  // and the edge from 3 to 2, so the last generation holds four nodes and three edges.
  for (int save = 0; save < 4; ++save) {
    twins.add_node(kNodeTypes[0]);
    if (save > 0) twins.add_edge(static_cast<std::uint32_t>(save), static_cast<std::uint32_t>(save - 1), kTypes[0]);
    auto saved = disk_graph_save_generation(twins.disk, binding, created->write_state, test_files::write_completion_record);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    published.push_back(*saved);
  }
  // A set, because directory iteration has no defined order.
  std::set<fs::path> left;
  for (const auto& entry : fs::directory_iterator(root / kGenerationsDirName)) left.insert(entry.path());
  // An exact match, so the generation seeded at creation must be gone too, not just the first two
  // saves.
  EXPECT_EQ(left, (std::set<fs::path>{published[2], published[3]}));
  auto opened = open_topology(published[3]);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  expect_same_answers(twins.memory, *opened, "after the prunes");
}

// A graph saved whole, then sealed twice (the second seal's edges reaching back into earlier segments),
// then changed so that it is saved whole again: after every save the root's generation opens answering as
// the in-memory graph, with every edge under its own number.
TEST(DiskTopologySealing, AGraphSealedTwiceOpensAsTheInMemoryGraph) {
  TempDir dir;
  const auto root = dir / "graph";
  auto created = disk_graph_create(root, ExistingRoot::refuse, test_files::seed_empty_graph);
  ASSERT_TRUE(created.has_value()) << created.error();
  TwinGraphs twins;
  twins.disk = std::move(created->topology);
  DiskGenerationBinding binding;
  std::mt19937 random(11);
  // New nodes take the numbers from `first` on. With `reach_back`, even steps pick an old node as
  // the far end, and every third step swaps the ends, so edges cross in both directions: step 0
  // runs from old to new, step 2 from new to old, step 1 stays among the new. `first` must not be
  // 0 then, as it is used as a modulus.
  auto grow = [&](std::uint32_t nodes, std::uint32_t edges, bool reach_back) {
    const auto first = static_cast<std::uint32_t>(twins.disk.node_slot_count());
    for (std::uint32_t i = 0; i < nodes; ++i) twins.add_node(kNodeTypes[random() % 2]);
    for (std::uint32_t i = 0; i < edges; ++i) {
      const std::uint32_t source = first + random() % nodes;
      const std::uint32_t target = reach_back && i % 2 == 0 ? random() % first : first + random() % nodes;
      if (i % 3 == 0) twins.add_edge(target, source, kTypes[random() % 3]);
      else twins.add_edge(source, target, kTypes[random() % 3]);
    }
  };
  // Saves, then checks the topology twice: as the save left it in memory and as reopened from the
  // published directory. `segments` is the expected number of segments, in memory and on disk
  // alike. Failures use EXPECT and an empty path, because ASSERT cannot be used in a lambda that
  // returns a value.
  auto save = [&](const std::string& stage, std::size_t segments) -> fs::path {
    // Taken before the save, which rebinds the topology to the new generation; the reopened edges
    // are held against this list.
    const auto edges = twins.disk.edge_references();
    auto saved = disk_graph_save_generation(twins.disk, binding, created->write_state, test_files::write_completion_record);
    EXPECT_TRUE(saved.has_value()) << stage << ": " << saved.error();
    if (!saved) return {};
    EXPECT_EQ(twins.disk.segments.size(), segments) << stage;
    EXPECT_EQ(list_segment_dirs(*saved).size(), segments) << stage;
    expect_same_answers(twins.memory, twins.disk, stage + ", rebound");
    auto opened = open_topology(*saved);
    EXPECT_TRUE(opened.has_value()) << stage << ": " << opened.error().message;
    if (!opened) return {};
    expect_same_answers(twins.memory, *opened, stage + ", reopened");
    EXPECT_EQ(opened->edge_references(), edges) << stage;
    return *saved;
  };

  grow(30, 70, false);
  // Number 4 stays taken: this first batch uses edge numbers 0 to 69, and the next one starts at
  // 70.
  twins.remove_edge(4);
  const auto whole = save("saved whole", 1);
  // Taken now: a later save may prune the generation these files were first written in.
  const auto first_slots = inode_of(whole / "seg_000" / "node_slots.bin");
  grow(20, 40, false);
  const auto sealed = save("sealed", 2);
  // Read from the generation that first wrote this segment, to be compared after the next seal.
  const auto first_seal_edges = inode_of(sealed / "seg_001" / "out_edges.bin");
  grow(10, 30, true);
  const auto resealed = save("sealed again", 3);
  ASSERT_FALSE(resealed.empty());
  // Goes no further if an earlier stage failed, as the checks below rely on the exact segments and
  // node numbers of all three saves.
  ASSERT_FALSE(HasFailure());

  // Earlier segments are shared, not written again.
  EXPECT_EQ(inode_of(resealed / "seg_000" / "node_slots.bin"), first_slots);
  EXPECT_EQ(inode_of(resealed / "seg_001" / "out_edges.bin"), first_seal_edges);
  // The first seal's edges stay among its own nodes, so its offsets cover those 20; the second's reach
  // back, so its offsets cover all 60 nodes.
  for (const char* offsets : {"out_offsets.bin", "in_offsets.bin"}) {
    // An offsets array has one entry more than the nodes it covers, the last one closing the final
    // node's range: 20 nodes give 21 entries of 8 bytes.
    EXPECT_EQ(array_length(resealed / "seg_001" / offsets, 8), 21u) << offsets;
    EXPECT_EQ(array_length(resealed / "seg_002" / offsets, 8), 61u) << offsets;
  }
  // The node range is half-open: 30 + 20 nodes came before, so the 10 new ones are 50 to 59 and
  // the upper end is 60. The edge count takes in this seal's 30 edges alone.
  const auto& summary = twins.disk.segments.back();
  EXPECT_EQ(summary.segment_id, 2u);
  EXPECT_EQ(summary.node_id_lo, 50u);
  EXPECT_EQ(summary.node_id_hi, 60u);
  EXPECT_EQ(summary.edge_count, 30u);
  EXPECT_EQ(twins.disk.sealed_nodes_bound, 60u);

  // A removal cannot be sealed: the graph is saved whole again, its segments folded into one.
  twins.remove_edge(80);
  // The edge just removed, number 80, lies in the first seal's batch of 70 to 109, so the removal
  // touches a segment already written. New nodes and edges are added as well, to show that one
  // removal is enough to rule out a seal.
  grow(2, 2, true);
  save("folded", 1);
}

// The version gate runs before any array is mapped, and its refusal names the record.
TEST(DiskTopologyFiles, ARecordOfANewerFormatIsRefusedBeforeTheArrays) {
  TempDir dir;
  DiskTopology topology;
  topology.add_node(kNodeTypes[0], 0);
  ASSERT_TRUE(write_topology(topology, dir.path()).has_value());
  auto meta = read_disk_graph_meta(dir.path());
  ASSERT_TRUE(meta.has_value());
  // One above the highest supported format. The rest of the record stays as written, so nothing
  // else in it can cause the refusal.
  meta->disk_format = 4;
  ASSERT_TRUE(write_disk_graph_meta(*meta, dir.path()).has_value());
  // With this array gone, opening would fail in a different way if the arrays were reached first;
  // the exact message below proves the order.
  fs::remove(dir / "seg_000" / "node_slots.bin");
  auto opened = open_topology(dir.path());
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message, "invalid disk graph metadata '" + (dir / "disk_graph_meta.json").string() +
                                        "': disk graph uses on-disk format 4, but this library only supports up to "
                                        "format 3. Please upgrade tessel.");
}

// A second write into the same directory fails with AlreadyExists and names the first array in the
// way, so a writer has to pick a fresh directory.
TEST(DiskTopologyFiles, ArrayFilesAreNeverOverwritten) {
  TempDir dir;
  DiskTopology topology;
  topology.add_node(kNodeTypes[0], 0);
  ASSERT_TRUE(write_topology(topology, dir.path()).has_value());
  auto again = write_topology(topology, dir.path());
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind, IoErrorKind::AlreadyExists);
  EXPECT_NE(again.error().message.find((dir / "seg_000" / "node_slots.bin").string()), std::string::npos);
}

// Every truncation of every file must be refused, every bit flip refused or opened into a topology whose
// reads all stay inside its arrays; a refusal names the damaged file.
void expect_damage_refused_naming_the_file(const fs::path& graph_dir, const std::vector<fs::path>& files) {
  // The results are thrown away, since a damaged graph may answer anything. What counts is that
  // the reads finish; one outside the arrays would show as a crash or a sanitizer report.
  auto exercise = [](const DiskTopology& opened) {
    for (const auto node : opened.node_indices()) {
      (void)opened.edges_directed(node, DiskDirection::Outgoing, kTypes[0]);
      (void)opened.edges_directed(node, DiskDirection::Incoming);
      (void)opened.neighbors(node);
    }
    (void)opened.edge_references();
  };
  for (const auto& file : files) {
    const auto good = tessel::testing::read_file(file);
    // An empty file would give the loops below nothing to damage and let the test pass without
    // checking anything.
    ASSERT_FALSE(good.empty()) << file << " could not be read back";
    // Returns whether the damaged directory opened. The topology is local to the call, so its
    // mappings are gone before the next damage is written to the file.
    auto check = [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
      tessel::testing::write_file(file, bytes);
      auto opened = open_topology(graph_dir);
      if (opened) {
        exercise(*opened);
      } else {
        EXPECT_NE(opened.error().message.find(file.string()), std::string::npos)
            << what << " of " << file << ": " << opened.error().message;
      }
      return opened.has_value();
    };
    // Runs from an empty file up to one byte short of the full length. With the flips below, a
    // file of n bytes costs 9n openings, so the graphs used here must stay small.
    for (std::size_t length = 0; length < good.size(); ++length) {
      EXPECT_FALSE(check({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)}, "truncation"))
          << file << " truncated to " << length;
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
      for (int bit = 0; bit < 8; ++bit) {
        auto bytes = good;
        bytes[at] ^= static_cast<std::uint8_t>(1u << bit);
        // The result is ignored on purpose: a flip may open, and then only the reads inside
        // `check` matter.
        check(bytes, "flip of bit " + std::to_string(bit) + " at " + std::to_string(at));
      }
    }
    // Restored before moving on, so that just one file is damaged at a time and the refusal can be
    // expected to name it.
    tessel::testing::write_file(file, good);
  }
  // The restored directory must open again, which shows that the refusals came from the damage and
  // not from the directory itself.
  ASSERT_TRUE(open_topology(graph_dir).has_value());
}

// A small written graph damaged file by file: every truncation and every bit flip of every file either
// is refused with an error naming the damaged file, or opens into a topology whose reads all stay inside
// its arrays.
TEST(DiskTopologyFiles, DamagedFilesAreRefusedNamingThem) {
  TempDir dir;
  DiskTopology topology;
  for (int i = 0; i < 4; ++i) topology.add_node(kNodeTypes[i % 2], static_cast<std::uint32_t>(i));
  topology.add_edge(0, 1, kTypes[0]);
  topology.add_edge(1, 1, kTypes[1]);
  topology.add_edge(3, 0, kTypes[2]);
  topology.add_edge(2, 3, kTypes[0]);
  // The graph written has thus seen a removal, besides holding a self-loop at node 1.
  topology.remove_edge(3);
  ASSERT_TRUE(write_topology(topology, dir.path()).has_value());

  std::vector<fs::path> files{dir / "disk_graph_meta.json"};
  for (const auto& entry : fs::directory_iterator(dir / "seg_000")) files.push_back(entry.path());
  // The metadata record and six files in the segment. The count guards against a listing that
  // comes back short.
  ASSERT_EQ(files.size(), 7u);
  expect_damage_refused_naming_the_file(dir.path(), files);
}

// A graph saved whole into "first", then sealed into "second": seg_000 shared with "first", seg_001 with
// nodes 4..6, one of whose edges reaches back to node 0.
struct SealedGraphDirs {
  // Must stay declared before the two paths, which are initialised from it in order of
  // declaration.
  TempDir dir;
  fs::path first = dir / "first", second = dir / "second";
  // All edges as they stood just before the seal, to compare with what the sealed directory opens
  // to.
  std::vector<DiskEdgeRef> edges;

  // Saves edges 0 to 2 whole, reopens them and adds edges 3 to 5 on top, since a seal extends a
  // graph that was already saved. The edge from 5 to 0 is the one reaching back. It stops at the
  // first error, and the members are of use only after it has succeeded.
  std::expected<void, IoError> make() {
    DiskTopology topology;
    for (int i = 0; i < 4; ++i) topology.add_node(kNodeTypes[i % 2], static_cast<std::uint32_t>(i));
    topology.add_edge(0, 1, kTypes[0]);
    topology.add_edge(1, 1, kTypes[1]);
    topology.add_edge(3, 0, kTypes[2]);
    if (auto saved = disk_graph_save(topology, first); !saved) return saved;
    auto opened = open_topology(first);
    if (!opened) return std::unexpected(opened.error());
    for (int i = 0; i < 3; ++i) opened->add_node(kNodeTypes[1], static_cast<std::uint32_t>(i));
    opened->add_edge(4, 5, kTypes[0]);
    opened->add_edge(6, 6, kTypes[1]);
    opened->add_edge(5, 0, kTypes[2]);
    edges = opened->edge_references();
    return disk_graph_seal(*opened, first, second);
  }
};

TEST(DiskTopologySegments, DamagedSegmentsAreRefusedNamingTheFile) {
  SealedGraphDirs graph;
  auto made = graph.make();
  ASSERT_TRUE(made.has_value()) << made.error().message;
  auto opened = open_topology(graph.second);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  ASSERT_EQ(opened->segments.size(), 2u);
  // The undamaged directory must open correctly first, or the refusals below would prove nothing.
  EXPECT_EQ(opened->edge_references(), graph.edges);

  std::vector<fs::path> files{graph.second / "disk_graph_meta.json", graph.second / "seg_manifest.json"};
  for (const char* segment : {"seg_000", "seg_001"}) {
    for (const auto& entry : fs::directory_iterator(graph.second / segment)) files.push_back(entry.path());
  }
  // Two JSON records, plus six files in each of the two segments.
  ASSERT_EQ(files.size(), 14u);
  expect_damage_refused_naming_the_file(graph.second, files);
}

struct SegmentSetCase {
  std::string name;
  // Applied to the sealed directory after it is complete and before it is opened.
  std::function<void(const fs::path&)> change;
  std::string error;  // with <dir> for the graph directory
};
void PrintTo(const SegmentSetCase& c, std::ostream* os) { *os << c.name; }

class SegmentSetTest : public ::testing::TestWithParam<SegmentSetCase> {};

TEST_P(SegmentSetTest, ADirectoryWhoseSegmentsDisagreeWithTheManifestIsRefused) {
  SealedGraphDirs graph;
  auto made = graph.make();
  ASSERT_TRUE(made.has_value()) << made.error().message;
  GetParam().change(graph.second);
  auto opened = open_topology(graph.second);
  ASSERT_FALSE(opened.has_value());
  auto expected = GetParam().error;
  // Searches from the start after each replacement, so it ends only because the directory's path
  // does not itself contain the five-character marker.
  for (auto at = expected.find("<dir>"); at != std::string::npos; at = expected.find("<dir>")) {
    expected.replace(at, 5, graph.second.string());
  }
  EXPECT_EQ(opened.error().message, expected);
}

// Renumbering leaves both a listed segment missing and an unlisted one present, and the expected
// message is the one for the missing segment. An empty directory with a segment's name is already
// enough for the unlisted case.
INSTANTIATE_TEST_SUITE_P(
    Sets, SegmentSetTest,
    ::testing::Values(
        SegmentSetCase{"a listed segment missing", [](const fs::path& dir) { fs::remove_all(dir / "seg_001"); },
                       "invalid disk graph arrays '<dir>/seg_001', '<dir>/seg_manifest.json': the listed segment is missing"},
        SegmentSetCase{"an unlisted segment", [](const fs::path& dir) { fs::create_directory(dir / "seg_004"); },
                       "invalid disk graph arrays '<dir>/seg_004', '<dir>/seg_manifest.json': the segment is not listed"},
        SegmentSetCase{"a segment renumbered", [](const fs::path& dir) { fs::rename(dir / "seg_001", dir / "seg_002"); },
                       "invalid disk graph arrays '<dir>/seg_001', '<dir>/seg_manifest.json': the listed segment is missing"}),
    test_support::CaseName{});

// Damage to the CSR entries of a graph large enough that its nodes are checked in several ranges: the
// refusal is the one a walk in node order gives, whichever range is checked first.
struct SpreadDamageCase {
  std::string name;
  // An entry holds the far node and the edge number. Entry 2 starts out as {70001, 2}, for the
  // edge from 70000 to 70001.
  std::vector<std::pair<std::size_t, CsrEntry>> entries;  // out_edges.bin entry, its new value
  std::string error;                                      // with <dir> for the graph directory
};
void PrintTo(const SpreadDamageCase& c, std::ostream* os) { *os << c.name; }

class SpreadCsrDamageTest : public ::testing::TestWithParam<SpreadDamageCase> {};

TEST_P(SpreadCsrDamageTest, IsRefusedAsInNodeOrder) {
  // Out entries 0..3 belong to nodes 0, 10, 70000 and 99000, in three node ranges of the check.
  TempDir dir;
  DiskTopology topology;
  for (int i = 0; i < 100000; ++i) topology.add_node(kNodeTypes[0], static_cast<std::uint32_t>(i));
  // Edge numbers follow this order, so entry i belongs to edge i and the expected messages can use
  // one number for both.
  for (const std::uint32_t source : {0u, 10u, 70000u, 99000u}) topology.add_edge(source, source + 1, kTypes[0]);
  ASSERT_TRUE(write_topology(topology, dir.path()).has_value());
  // Without the array checksums, which would refuse any change first, as for a root saved before them.
  tessel::testing::strip_root_checksums(dir.path());
  const fs::path entries = dir / "seg_000" / "out_edges.bin";
  auto bytes = tessel::testing::read_file(entries);
  // Also keeps the copies below inside the buffer, as the cases use entry positions 0 to 3.
  ASSERT_EQ(bytes.size(), 4 * sizeof(CsrEntry));
  // Copies the raw bytes of the struct, which is how the file stores its entries.
  for (const auto& [at, entry] : GetParam().entries) std::memcpy(bytes.data() + at * sizeof(CsrEntry), &entry, sizeof entry);
  tessel::testing::write_file(entries, bytes);

  auto opened = open_topology(dir.path());
  ASSERT_FALSE(opened.has_value());
  auto expected = GetParam().error;
  for (auto at = expected.find("<dir>"); at != std::string::npos; at = expected.find("<dir>")) {
    expected.replace(at, 5, dir.path().string());
  }
  EXPECT_EQ(opened.error().message, expected);
}

// In the second case, entries 3 and 1 are both wrong, and node 10 is reported because it comes
// before node 99000. In the third, 200000 lies beyond the 100000 nodes, yet the mismatch under
// node 70000 still comes first. In the last, no entry contradicts its edge: the one without an
// edge number is not counted as live, so only the total of 3 against 4 gives it away, and the
// message names the metadata record too.
INSTANTIATE_TEST_SUITE_P(
    Damage, SpreadCsrDamageTest,
    ::testing::Values(
        SpreadDamageCase{"a late range alone",
                         {{2, CsrEntry{70002, 2}}},
                         "invalid disk graph arrays '<dir>/seg_000/out_edges.bin', '<dir>/seg_000/out_offsets.bin', "
                         "'<dir>/seg_000/edge_endpoints.bin': entry 2 under node 70000 does not match edge 2"},
        SpreadDamageCase{"an early and a late range",
                         {{3, CsrEntry{5, 3}}, {1, CsrEntry{12, 1}}},
                         "invalid disk graph arrays '<dir>/seg_000/out_edges.bin', '<dir>/seg_000/out_offsets.bin', "
                         "'<dir>/seg_000/edge_endpoints.bin': entry 1 under node 10 does not match edge 1"},
        SpreadDamageCase{"a leaving entry after a mismatch",
                         {{3, CsrEntry{200000, 3}}, {2, CsrEntry{70002, 2}}},
                         "invalid disk graph arrays '<dir>/seg_000/out_edges.bin', '<dir>/seg_000/out_offsets.bin', "
                         "'<dir>/seg_000/edge_endpoints.bin': entry 2 under node 70000 does not match edge 2"},
        SpreadDamageCase{"an entry unlisted in the last range",
                         {{3, CsrEntry{99001, kNoIndex}}},
                         "invalid disk graph arrays '<dir>/seg_000/out_edges.bin', '<dir>/seg_000/out_offsets.bin', "
                         "'<dir>/seg_000/edge_endpoints.bin', '<dir>/disk_graph_meta.json': 3 live entries for 4 live "
                         "edges"}),
    test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::storage::disk
