/*
 * Holds disk graphs to the answers of a graph in memory: both get the same data and the same
 * changes, each is dumped as lines of text, and the dumps are compared. small_graph builds the
 * data, disk_copy writes it as a root in a temporary directory, reopened opens such a root afresh,
 * and reads or edge_reads makes the dump. The tests compare after creating, changing, saving and
 * reopening, check the wording of refusals, and follow which records an opened graph has built.
 * Where a change is applied to both graphs the dumps leave out edge numbers, because the two hand
 * them out differently.
 */
#include "graph/storage/disk_graph.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/disk/disk_graph_create.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk_graph_build.hpp"
#include "graph/storage/disk_graph_open.hpp"
#include "graph/storage/node_view.hpp"
#include "support/root_checksums.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk_graph_testing {
namespace {

using datatypes::Value;
using tessel::testing::TempDir;

// These keys come from the names alone, so the same constants serve the graph in memory and a root
// opened later.
const InternedKey kFunction = InternedKey::from_name("Function");
const InternedKey kModule = InternedKey::from_name("Module");
const InternedKey kCalls = InternedKey::from_name("CALLS");
const InternedKey kImports = InternedKey::from_name("IMPORTS");
const InternedKey kLine = InternedKey::from_name("line");
const InternedKey kName = InternedKey::from_name("name");

// Id, title and name all derive from `id` under different prefixes, so that a mixed-up field
// shows: n3 gets the title t:n3 and the name n:n3.
NodeRecord node_record(std::string id, InternedKey type) {
  NodeRecord record;
  record.set_id(Value::string(id));
  record.set_title(Value::string("t:" + id));
  record.node_type = type;
  PropertyMap properties;
  properties.emplace(kName, Value::string("n:" + id));
  record.properties = std::move(properties);
  return record;
}

// The line number is what tells parallel edges of one type apart in the dumps.
EdgeRecord edge_record(InternedKey type, std::int64_t line) {
  EdgeRecord record;
  record.connection_type = type;
  record.properties.emplace_back(kLine, Value::int64(line));
  return record;
}

// Self-loops, parallel edges of one type and of two, a vacant node slot in the middle and a removed edge.
GraphBackend small_graph() {
  GraphBackend backend;
  for (int i = 0; i < 6; ++i) storage_add_node(backend, node_record("n" + std::to_string(i), i % 2 == 0 ? kFunction : kModule));
  storage_add_edge(backend, 0, 1, edge_record(kCalls, 1));
  storage_add_edge(backend, 0, 1, edge_record(kCalls, 2));
  storage_add_edge(backend, 0, 1, edge_record(kImports, 3));
  storage_add_edge(backend, 1, 1, edge_record(kCalls, 4));
  storage_add_edge(backend, 3, 0, edge_record(kImports, 5));
  storage_add_edge(backend, 2, 4, edge_record(kCalls, 6));
  storage_add_edge(backend, 4, 5, edge_record(kCalls, 7));
  storage_add_edge(backend, 5, 0, edge_record(kImports, 8));
  storage_remove_edge(backend, 4);
  storage_remove_node(backend, 2);
  return backend;
}

std::string shown(const std::optional<Value>& value) { return value ? datatypes::value_debug(*value) : "none"; }

std::string edge_text(const EdgeReference& edge, bool with_index) {
  std::string out = std::to_string(edge.source) + "->" + std::to_string(edge.target) + " " +
                    std::to_string(edge.connection_type.value % 997);
  for (const auto& [key, value] : edge.record->properties) out += " " + datatypes::value_debug(value);
  return with_index ? "e" + std::to_string(edge.index) + " " + out : out;
}

// Every read of the storage interface, as text. Edge numbers are shown only when `with_index`: after an edge
// is added the in-memory graph reuses a removed edge's number, the disk graph never does.
std::vector<std::string> reads(const GraphBackend& backend, bool with_index) {
  // Edges, type counts, chains and neighbours are sorted before they go out, so the order a
  // backend walks them in does not matter. The live nodes are not sorted: both graphs have to walk
  // them in the same order.
  std::vector<std::string> out;
  out.push_back("count " + std::to_string(storage_node_count(backend)) + "/" + std::to_string(storage_edge_count(backend)));
  NodeIndices nodes = storage_node_indices(backend);
  std::string live = "live";
  while (auto node = nodes.next()) live += " " + std::to_string(*node);
  out.push_back(live);
  std::vector<std::string> edges;
  EdgeReferences all = storage_edge_references(backend);
  while (auto edge = all.next()) edges.push_back(edge_text(*edge, with_index));
  std::sort(edges.begin(), edges.end());
  for (auto& edge : edges) out.push_back("edge " + edge);
  std::vector<std::string> by_type;
  for (const auto& [type, count] : storage_edge_counts_by_type(backend))
    by_type.push_back(std::to_string(type.value % 997) + ":" + std::to_string(count));
  std::sort(by_type.begin(), by_type.end());
  std::string types = "types";
  for (auto& entry : by_type) types += " " + entry;
  out.push_back(types);
  // The lookup has to hand out the very record storage_node_record gives, and null where that
  // gives null.
  const NodeRecordLookup lookup(backend);
  // Nine slots take in the six of small_graph, one that a change appends, and some past the end,
  // which have to read as none just like a vacant slot.
  for (NodeIndex node = 0; node < 9; ++node) {
    const std::string at = "n" + std::to_string(node) + " ";
    const NodeRecord* record = storage_node_record(backend, node);
    if (record == nullptr) {
      out.push_back(at + "none");
      EXPECT_EQ(lookup(node), nullptr);
      continue;
    }
    EXPECT_EQ(lookup(node), record);
    const auto view = storage_node_view(backend, node);
    out.push_back(at + shown(storage_node_id(backend, node)) + " " + shown(node_properties_get(*view, kName)));
    for (const Direction direction : {Direction::Outgoing, Direction::Incoming}) {
      const std::string side = at + (direction == Direction::Outgoing ? "out " : "in ");
      for (const std::optional<InternedKey> type : {std::optional<InternedKey>(), std::optional(kCalls), std::optional(kImports)}) {
        std::vector<std::string> chain;
        auto typed = storage_node_edges_of_type(backend, node, direction, type);
        while (auto edge = typed->next()) chain.push_back(edge_text(*edge, with_index));
        std::sort(chain.begin(), chain.end());
        std::string line = side + (type ? std::to_string(type->value % 997) : "any") + ":";
        for (auto& edge : chain) line += " [" + edge + "]";
        out.push_back(line);
        // The hint may narrow to the type or not; with the type tested the same edges remain.
        std::size_t hinted = 0;
        NodeEdges hint = storage_node_edges_with_type_hint(backend, node, direction, type);
        while (auto edge = hint.next()) hinted += !type || edge->connection_type == *type;
        EXPECT_EQ(hinted, chain.size()) << line;
        // Node 1 shows the difference: its incoming CALLS edges are 0, 1 and the self-loop 3, so
        // the count is 3 with loops and 2 without.
        for (const bool no_loops : {false, true}) {
          IncidentEdgeFilter filter{type, std::nullopt, no_loops};
          auto count = storage_count_incident_edges(backend, node, direction, filter, Deadline{});
          // No deadline is set. A count that fails shows as 99, more than small_graph has edges.
          out.push_back(line + " count" + (no_loops ? " without loops " : " ") + std::to_string(count.value_or(99)));
        }
        // Counts the edges whose other end is a Function. Edge 7 from node 5 to node 0 counts; the
        // three edges from node 0 to node 1 do not, since node 1 is a Module.
        IncidentEdgeFilter of_peer{type, kFunction, false};
        out.push_back(line + " to functions " +
                      std::to_string(storage_count_incident_edges(backend, node, direction, of_peer, Deadline{}).value_or(99)));
      }
    }
    // Peers are sorted but not made unique, so a peer that one graph gives twice, the other has to
    // give twice as well.
    std::vector<NodeIndex> around;
    NeighborsUndirected neighbours = storage_neighbors_undirected(backend, node);
    while (auto peer = neighbours.next()) around.push_back(*peer);
    std::sort(around.begin(), around.end());
    std::string line = at + "neighbours";
    for (NodeIndex peer : around) line += " " + std::to_string(peer);
    out.push_back(line);
  }
  // Twelve numbers take in the eight edges of small_graph, the two a change may add, and some
  // never handed out; those and the removed ones have to read as none.
  for (EdgeIndex edge = 0; edge < 12; ++edge) {
    const auto ends = storage_edge_endpoints(backend, edge);
    if (with_index) {
      out.push_back("e" + std::to_string(edge) + " " +
                    (ends ? std::to_string(ends->first) + "->" + std::to_string(ends->second) : "none") + " " +
                    shown(storage_edge_property(backend, edge, kLine)));
    }
  }
  return out;
}

// The reads of `reads` that a reopened root answers from its own files: everything but the nodes' ids and
// properties, which live in the column stores.
std::vector<std::string> edge_reads(const GraphBackend& backend, bool with_index) {
  std::vector<std::string> out;
  for (std::string& line : reads(backend, with_index)) {
    // A node's own line is told from its edge lines by lacking the out, in and neighbours words.
    // The line of a vacant slot is dropped too, but the vacancy still shows in the list of live
    // nodes.
    const bool node_data = line.starts_with("n") && line.find(" out ") == std::string::npos &&
                           line.find(" in ") == std::string::npos && line.find(" neighbours") == std::string::npos;
    if (!node_data) out.push_back(std::move(line));
  }
  return out;
}

GraphBackend reopened(const std::filesystem::path& root) {
  auto opened = disk_graph_open(root);
  // Throws because googletest's ASSERT macros need a function returning void; the exception fails
  // the test that called.
  if (!opened) throw std::runtime_error(opened.error());
  return GraphBackend(*opened);
}

// Members are destroyed in reverse order, so the backend and the graph let go of the root's files
// before `dir` goes. Keep `dir` first.
struct DiskBackend {
  TempDir dir;
  std::shared_ptr<DiskGraph> graph;
  GraphBackend backend;
};

std::unique_ptr<DiskBackend> disk_copy(const GraphBackend& memory) {
  auto out = std::make_unique<DiskBackend>();
  auto made = disk_graph_create_from(memory, out->dir.path() / "graph", disk::ExistingRoot::refuse);
  if (!made) throw std::runtime_error(made.error());
  out->graph = *made;
  // The backend shares the graph with `graph`, which lets a test look into the topology while it
  // reads through the storage interface.
  out->backend = GraphBackend(out->graph);
  return out;
}

TEST(DiskGraphBackend, AnswersEveryReadAsTheGraphItWasWrittenFrom) {
  const GraphBackend memory = small_graph();
  const auto disk = disk_copy(memory);
  ASSERT_EQ(disk->backend.kind(), BackendKind::Disk);
  // The adjacency comes from the mapped arrays, not from the overlays.
  EXPECT_TRUE(disk->graph->topology.overflow_out.empty());
  EXPECT_NE(disk->graph->topology.out_edges.backing_path(), nullptr);
  EXPECT_EQ(reads(disk->backend, true), reads(memory, true));
}

struct Change {
  std::string name;
  std::function<void(GraphBackend&)> apply;
};

// Names the case in failure messages, as the function in it has no readable form.
void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class DiskGraphChanges : public ::testing::TestWithParam<Change> {};

// A change through the storage interface: the disk graph answers as the in-memory graph after the same
// change, its mapped files keep their bytes, and a holder that shared the graph before still reads it as
// it was.
TEST_P(DiskGraphChanges, ReadAsOnTheGraphInMemoryWithoutWritingTheMappedFiles) {
  GraphBackend memory = small_graph();
  const auto disk = disk_copy(memory);
  // This holder, like disk->graph, keeps the graph from before the change, so the change has to
  // land in a graph of the backend's own.
  const GraphBackend before_holder = disk->backend;
  const std::vector<std::string> before = reads(before_holder, true);
  // The path belongs to disk->graph, which stays alive and unchanged through the test, so the
  // pointer is still good after the change.
  const auto* files = disk->graph->topology.out_edges.backing_path();
  ASSERT_NE(files, nullptr);
  const auto out_edges_bytes = tessel::testing::read_file(*files);
  const auto slots_path = *disk->graph->topology.node_slots.backing_path();
  const auto slots_bytes = tessel::testing::read_file(slots_path);

  GetParam().apply(memory);
  GetParam().apply(disk->backend);
  // Edge numbers are left out here, since an added edge may get a different number in each graph.
  EXPECT_EQ(reads(disk->backend, false), reads(memory, false));
  EXPECT_EQ(reads(before_holder, true), before);
  EXPECT_EQ(tessel::testing::read_file(*files), out_edges_bytes);
  EXPECT_EQ(tessel::testing::read_file(slots_path), slots_bytes);

  // Saved as the root's next generation, the graph reads the change from the new files.
  DiskGraph* changed = disk->backend.disk_for_write();
  // The save hands the callback its stage directory, where the caller puts files of its own; here
  // that is an empty JSON object.
  const auto saved = disk_graph_save(*changed, [](const std::filesystem::path& stage) -> std::expected<void, std::string> {
    tessel::testing::write_file(stage / "metadata.json", {'{', '}'});
    return {};
  });
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(changed->binding.generation, std::optional<std::uint64_t>(3));
  // After the save nothing is left in the overlays: what the change added is now read from the new
  // generation.
  EXPECT_TRUE(changed->topology.overflow_out.empty());
  EXPECT_TRUE(changed->topology.appended_nodes.empty());
  EXPECT_EQ(reads(disk->backend, false), reads(memory, false));
  // Opened again from the root, the generation gives every edge with its properties.
  EXPECT_EQ(edge_reads(reopened(disk->dir.path() / "graph"), false), edge_reads(memory, false));
}

// Each change runs once on the graph in memory and once on the disk graph, so the checks inside it
// hold for both. A failed ASSERT leaves only the lambda, and the test goes on to its comparisons.
INSTANTIATE_TEST_SUITE_P(
    Changes, DiskGraphChanges,
    ::testing::Values(
        Change{"add_node_takes_the_vacant_slot", [](GraphBackend& b) { storage_add_node(b, node_record("x", kModule)); }},
        Change{"add_two_nodes_and_an_edge_between_old_and_new",
               [](GraphBackend& b) {
                 // x takes the vacant slot 2 and y is appended as node 6. The edges then join a
                 // mapped node to an appended one, and the appended one to itself.
                 storage_add_node(b, node_record("x", kModule));
                 const NodeIndex y = storage_add_node(b, node_record("y", kFunction));
                 storage_add_edge(b, 0, y, edge_record(kCalls, 20));
                 storage_add_edge(b, y, y, edge_record(kImports, 21));
               }},
        Change{"remove_a_mapped_edge", [](GraphBackend& b) { ASSERT_TRUE(storage_remove_edge(b, 1).has_value()); }},
        Change{"remove_a_removed_edge_again", [](GraphBackend& b) { EXPECT_FALSE(storage_remove_edge(b, 4).has_value()); }},
        Change{"remove_a_node_with_a_self_loop",
               [](GraphBackend& b) {
                 // Node 1 takes edges 0, 1, 2 and its self-loop 3 with it. The loop stands in both
                 // the outgoing and the incoming chain but may be taken off the count only once: 6
                 // edges become 2.
                 const auto removed = storage_remove_node(b, 1);
                 ASSERT_TRUE(removed.has_value());
                 EXPECT_EQ(removed->id(), Value::string("n1"));
               }},
        Change{"remove_a_vacant_node", [](GraphBackend& b) { EXPECT_FALSE(storage_remove_node(b, 2).has_value()); }},
        Change{"remove_a_node_then_add_one",
               [](GraphBackend& b) {
                 // Slots 2 and 4 are now both vacant, and the two graphs have to fill them in the
                 // same order for the dumps to agree.
                 storage_remove_node(b, 4);
                 storage_add_node(b, node_record("z", kFunction));
                 storage_add_node(b, node_record("w", kFunction));
               }},
        Change{"set_and_remove_properties_and_titles",
               [](GraphBackend& b) {
                 storage_set_node_property(b, 0, kName, Value::string("renamed"));
                 EXPECT_EQ(storage_remove_node_property(b, 3, kName), std::optional(Value::string("n:n3")));
                 storage_set_node_title(b, 5, Value::string("new title"));
                 storage_edge_weight_mut(b, 0)->properties.emplace_back(kName, Value::string("e0"));
                 // Asking to write a removed edge or a vacant node gives null and must not bring
                 // either back.
                 EXPECT_EQ(storage_edge_weight_mut(b, 4), nullptr);
                 EXPECT_EQ(storage_node_record_mut(b, 2), nullptr);
               }}),
    [](const auto& info) { return info.param.name; });

TEST(DiskGraphBackend, AReopenedRootGivesEveryEdgeItsProperties) {
  GraphBackend memory = small_graph();
  EdgeRecord several = edge_record(kImports, 30);
  several.properties.emplace_back(kName, Value::string("several"));
  several.properties.emplace_back(kLine, Value::null());
  several.properties.emplace_back(kName, Value::list({Value::int64(1), Value::float64(2.5)}));
  // The index is taken from the return value, because the graph in memory may reuse the number of
  // a removed edge.
  const EdgeIndex several_at = storage_add_edge(memory, 5, 3, std::move(several));
  EdgeRecord bare;
  bare.connection_type = kCalls;
  const EdgeIndex bare_at = storage_add_edge(memory, 3, 5, std::move(bare));
  TempDir dir;
  const auto root = dir.path() / "graph";
  {
    // The block lets go of the created graph before the root is opened again, so the reads below
    // come from the files.
    auto made = disk_graph_create_from(memory, root, disk::ExistingRoot::refuse);
    ASSERT_TRUE(made.has_value()) << made.error();
  }
  const GraphBackend disk = reopened(root);
  ASSERT_EQ(disk.kind(), BackendKind::Disk);
  // Numbers are compared here: creating a root keeps the edge numbers of the graph it is written
  // from.
  EXPECT_EQ(edge_reads(disk, true), edge_reads(memory, true));
  const auto* edges = storage_edge_weight(disk, several_at);
  ASSERT_NE(edges, nullptr);
  ASSERT_EQ(edges->properties.size(), 4u);  // a repeated key and a Null entry are kept in their order
  EXPECT_EQ(datatypes::value_debug(edges->properties[2].second), "Null");
  // With a repeated key the first entry answers, here the string and not the list after it.
  EXPECT_EQ(storage_edge_property(disk, several_at, kName), std::optional(Value::string("several")));
  ASSERT_NE(storage_edge_weight(disk, bare_at), nullptr);
  EXPECT_TRUE(storage_edge_weight(disk, bare_at)->properties.empty());
}

TEST(DiskGraphBackend, OpeningARootWithADamagedEdgePropertyHeapIsRefused) {
  const GraphBackend memory = small_graph();
  TempDir dir;
  const auto root = dir.path() / "graph";
  ASSERT_TRUE(disk_graph_create_from(memory, root, disk::ExistingRoot::refuse).has_value());
  // The heap to damage is the one of the current generation, the one an open reads.
  const auto current = disk::read_current_generation(root);
  ASSERT_TRUE(current.has_value());
  const auto heap_path = current->directory / "seg_000" / "edge_prop_heap.bin";
  auto heap = tessel::testing::read_file(heap_path);
  // Keeps the index below from wrapping around, as size() is unsigned.
  ASSERT_GE(heap.size(), 2u);
  // The line is 8, which takes one byte, so the variant byte stands right before the last byte of
  // the heap.
  heap[heap.size() - 2] = 100;  // the variant byte of the last edge's line number
  tessel::testing::write_file(heap_path, heap);
  tessel::testing::strip_root_checksums(current->directory);  // the heap's checksum would refuse it first
  const auto opened = disk_graph_open(root);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "Failed to open disk graph at '" + root.string() + "': invalid edge properties of edge 7 in '" +
                                heap_path.string() + "': postcard-v1 decode failed: unknown variant index 100");
}

TEST(DiskGraphBackend, CreatingFromAGraphOfAnotherKindIsRefused) {
  TempDir dir;
  const GraphBackend memory = small_graph();
  const auto disk = disk_copy(memory);
  const auto again = disk_graph_create_from(disk->backend, dir.path() / "other", disk::ExistingRoot::refuse);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "Failed to create disk graph at '" + (dir.path() / "other").string() +
                               "': the graph is not held in memory");
  // The refusal comes before anything is created at the target.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "other"));
}

TEST(DiskGraphBackend, CreatingOverAnExistingRootIsRefused) {
  const GraphBackend memory = small_graph();
  const auto disk = disk_copy(memory);
  const auto root = disk->dir.path() / "graph";
  const auto again = disk_graph_create_from(memory, root, disk::ExistingRoot::refuse);
  ASSERT_FALSE(again.has_value());
  // Only the start of the message is compared, since more text may follow it.
  EXPECT_NE(again.error().find("Failed to create disk graph at '" + root.string() + "': it already holds a disk graph"),
            std::string::npos)
      << again.error();
  // The first graph still reads its generation.
  EXPECT_EQ(reads(disk->backend, true), reads(memory, true));
}

// Opened from a root, the graph holds no node or edge record until one is read, and a read makes its own
// record alone, not the others of its chunk.
TEST(DiskGraphRecordsOnDemand, AnOpenMakesNoRecordsAndAReadMakesOnlyItsRecord) {
  GraphBackend memory;
  // Three node chunks, so that a record can be read in the last one while whole chunks before it
  // have to stay unbuilt.
  const std::size_t count = 3 * DiskGraph::kNodeRecordChunk;
  // Makes sure the edges span several edge chunks too, so that the edge read below exists and lies
  // outside the first chunk.
  static_assert(DiskGraph::kNodeRecordChunk >= 3 * DiskGraph::kEdgeRecordChunk);
  for (std::size_t i = 0; i < count; ++i) storage_add_node(memory, node_record("n" + std::to_string(i), kFunction));
  for (std::size_t i = 0; i + 1 < count; ++i)
    storage_add_edge(memory, static_cast<NodeIndex>(i), static_cast<NodeIndex>(i + 1), edge_record(kCalls, static_cast<std::int64_t>(i)));
  TempDir dir;
  const auto root = dir.path() / "graph";
  ASSERT_TRUE(disk_graph_create_from(memory, root, disk::ExistingRoot::refuse).has_value());
  auto opened = disk_graph_open(root);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  // The same graph that `disk` reads through, so a record made by a read there shows up here.
  const DiskGraph& graph = **opened;
  const GraphBackend disk(*opened);
  for (std::size_t i = 0; i < count; ++i) {
    // built tells whether a record exists without making one; the whole test rests on that.
    ASSERT_EQ(graph.nodes.built(i), nullptr) << i;
    ASSERT_EQ(graph.edges.built(i), nullptr) << i;
  }
  // Counting, walking the live nodes, asking an edge's endpoints and counting the edges of each type read the
  // topology alone.
  EXPECT_EQ(storage_node_count(disk), count);
  NodeIndices nodes = storage_node_indices(disk);
  std::size_t live = 0;
  while (nodes.next()) ++live;
  EXPECT_EQ(live, count);
  EXPECT_EQ(storage_edge_endpoints(disk, 5), std::optional(std::pair<NodeIndex, NodeIndex>(5, 6)));
  const auto by_type = storage_edge_counts_by_type(disk);
  ASSERT_EQ(by_type.size(), 1u);
  // The edges form a chain from each node to the next, one fewer than the nodes.
  EXPECT_EQ(by_type.at(kCalls), count - 1);
  for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(graph.edges.built(i), nullptr) << i;

  // The fourth edge of the second chunk. Edge i carries line i, so the value read proves that the
  // right record was made.
  const EdgeIndex read = static_cast<EdgeIndex>(DiskGraph::kEdgeRecordChunk + 3);
  EXPECT_EQ(storage_edge_property(disk, read, kLine), std::optional(Value::int64(read)));
  // The first node of the third chunk.
  const NodeRecord* node = storage_node_record(disk, 2 * DiskGraph::kNodeRecordChunk);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->node_type, kFunction);
  // Exactly one edge and one node may be built by now. A read that filled its whole chunk would
  // fail at a neighbour of the record read.
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(graph.edges.built(i) != nullptr, i == read) << i;
    ASSERT_EQ(graph.nodes.built(i) != nullptr, i == 2 * DiskGraph::kNodeRecordChunk) << i;
  }
  // The same record is handed out again, not made anew.
  EXPECT_EQ(storage_node_record(disk, 2 * DiskGraph::kNodeRecordChunk), node);
  // Reading everything after the single reads still gives the answers of the graph in memory.
  EXPECT_EQ(edge_reads(disk, true), edge_reads(memory, true));
}

class DiskGraphChangesOnDemand : public ::testing::TestWithParam<Change> {};

// The changes on a graph opened from a root, whose records are made only when read: a change made before
// any read of the records it touches gives what the records held, the save writes the edges never read from
// their stored lists, and the root opened again holds the change.
TEST_P(DiskGraphChangesOnDemand, ReadAsOnTheGraphInMemory) {
  GraphBackend memory = small_graph();
  TempDir dir;
  const auto root = dir.path() / "graph";
  ASSERT_TRUE(disk_graph_create_from(memory, root, disk::ExistingRoot::refuse).has_value());
  // Nothing is read between the open and the change, so the change itself has to fetch the records
  // it touches.
  GraphBackend disk = reopened(root);
  GetParam().apply(memory);
  GetParam().apply(disk);
  EXPECT_EQ(edge_reads(disk, false), edge_reads(memory, false));

  // A second open is needed because the comparison above has read the records of `disk`; in this
  // one the save meets edges that were never built.
  GraphBackend again = reopened(root);
  GetParam().apply(again);
  const auto saved = disk_graph_save(*again.disk_for_write(), [](const std::filesystem::path& stage) -> std::expected<void, std::string> {
    tessel::testing::write_file(stage / "metadata.json", {'{', '}'});
    return {};
  });
  ASSERT_TRUE(saved.has_value()) << saved.error();
  // A third open reads what the save wrote, not what `again` holds in memory.
  EXPECT_EQ(edge_reads(reopened(root), false), edge_reads(memory, false));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DiskGraphChangesOnDemand,
    ::testing::Values(
        Change{"remove_a_mapped_edge_answers_its_record",
               [](GraphBackend& b) {
                 const auto removed = storage_remove_edge(b, 1);
                 ASSERT_TRUE(removed.has_value());
                 EXPECT_EQ(removed->connection_type, kCalls);
                 ASSERT_EQ(removed->properties.size(), 1u);
                 EXPECT_EQ(removed->properties[0].second, Value::int64(2));
               }},
        Change{"remove_a_node_with_its_edges", [](GraphBackend& b) { ASSERT_TRUE(storage_remove_node(b, 0).has_value()); }},
        Change{"add_a_node_and_edges",
               [](GraphBackend& b) {
                 // The new node takes the vacant slot 2, with one edge coming in from node 5 and
                 // one going out to node 0.
                 const NodeIndex added = storage_add_node(b, node_record("x", kModule));
                 storage_add_edge(b, 5, added, edge_record(kCalls, 40));
                 storage_add_edge(b, added, 0, edge_record(kImports, 41));
               }},
        Change{"write_an_edge_never_read",
               [](GraphBackend& b) {
                 EdgeRecord* record = storage_edge_weight_mut(b, 6);
                 ASSERT_NE(record, nullptr);
                 // The stored line has to be in the record before the new entry is appended; a
                 // record started empty would lose it at the save.
                 ASSERT_EQ(record->properties.size(), 1u);
                 record->properties.emplace_back(kName, Value::string("e6"));
               }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::storage::disk_graph_testing
