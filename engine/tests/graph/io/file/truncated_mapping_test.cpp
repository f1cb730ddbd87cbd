/*
 * Saves the code graph as a disk root, opens it, shrinks one of the files its mappings stand on,
 * and checks what the open graph then does. A case names a target and a kind of cut; the target is
 * turned into a path and a read through the graph's own storage, so the cut lands on the file that
 * is really in use. The same query runs before and after the damage, first to show that the graph
 * answers and then to show that it fails with the path in its message. A write and a save follow
 * on the same open graph, which must leave its generation count and the root's current generation
 * as they were. A last test keeps two roots open at once and damages one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/column_store/mapped_column_store.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk_graph.hpp"
#include "support/saved_disk_root.hpp"

namespace tessel::graph::io {
namespace {
// Named, so that its helpers stand apart from those of the files compiled with it.
namespace truncated_mapping_test {

namespace fs = std::filesystem;
using languages::cypher::statement::ExecuteOptions;
using languages::cypher::statement::execute_read;
using languages::cypher::statement::testing::build_code_graph;

// Asks for the names of both ends and a property of the edge, so one statement draws on node
// columns, connections and edge properties together. On the undamaged fixture it gives seven rows.
constexpr const char* kCalls =
    "MATCH (a:Function)-[c:CALLS]->(b:Function) RETURN a.name AS a, b.name AS b, c.line AS line ORDER BY a, b";

// How another process damages a file of the open generation.
enum class Cut { half, whole, whole_then_grown_back };

// The mapped file a case damages, found through the open graph's own mappings.
enum class Target { node_slots, out_offsets, out_edges, in_edges, edge_endpoints, edge_property_offsets, edge_property_heap,
                    // Unlike the others this is no part of the topology or the edge properties: it
                    // stands for the file under the column store of the Function type.
                    function_columns };

// The name becomes the suffix of the generated test, so it has to be unique and made of letters,
// digits and underscores.
struct TruncationCase {
  const char* name;
  Target target;
  Cut cut;
};

// The path is a copy and outlives the graph, but touch may hold a reference into the graph's
// storage, so call it only while the graph is open.
struct MappedTarget {
  fs::path path;
  // Reads the mapping's first byte, as any reader of the file would.
  std::function<void()> touch;
};

// An array of this type may also live in memory with no file behind it. That case throws, since a
// test that cut nothing would prove nothing.
template <class T>
MappedTarget array_target(const storage::mapped::MmapOrVec<T>& array) {
  if (array.backing_path() == nullptr) throw std::runtime_error("the array is not mapped from a file");
  // The closure captures the array by reference, so the array must belong to the open graph and
  // not to a temporary.
  return {*array.backing_path(), [&array] {
            // The volatile keeps the compiler from dropping a read whose value is never used.
            // Element 0 must exist, which the test makes sure of by refusing an empty file before
            // it touches anything.
            volatile T first = array.get(0);
            (void)first;
          }};
}

// Returns from inside the switch for the topology arrays and the edge property files;
// function_columns breaks out and is looked up below through the column store.
MappedTarget target_of(const dir_graph::DirGraph& graph, Target target) {
  const storage::disk::DiskTopology& topology = graph_backend(graph).disk()->topology;
  switch (target) {
    case Target::node_slots: return array_target(topology.node_slots);
    case Target::out_offsets: return array_target(topology.out_offsets);
    case Target::out_edges: return array_target(topology.out_edges);
    case Target::in_edges: return array_target(topology.in_edges);
    case Target::edge_endpoints: return array_target(topology.edge_endpoints);
    case Target::edge_property_offsets:
      return array_target(graph_backend(graph).disk()->stored_edge_properties.base->offsets);
    case Target::edge_property_heap: {
      const auto base = graph_backend(graph).disk()->stored_edge_properties.base;
      if (base->heap.backing_path() == nullptr) throw std::runtime_error("the edge property heap is not mapped from a file");
      // Captures its own copy of base, because the local one is gone by the time touch runs.
      return {*base->heap.backing_path(), [base] {
                volatile std::uint8_t first = base->heap.bytes()[0];
                (void)first;
              }};
    }
    case Target::function_columns: break;
  }
  const auto store = storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name("Function"));
  // Checked from the outside in, as each pointer is reached through the one before it.
  if (store == nullptr || store->mapped_base == nullptr || store->mapped_base->bytes == nullptr)
    throw std::runtime_error("the Function rows are not mapped from a file");
  const std::shared_ptr<const storage::mapped::MappedFile> bytes = store->mapped_base->bytes;
  // The closure shares ownership of the mapped file, so this read stays valid even if the graph
  // lets go of its store.
  return {bytes->path(), [bytes] {
            volatile std::uint8_t first = bytes->data()[0];
            (void)first;
          }};
}

class TruncatedMapping : public ::testing::TestWithParam<TruncationCase> {};

// A file of an open disk root cut short by another process: the shield keeps the process alive, and what
// the graph then reads is not the graph: every statement, write and save that reads it fails naming the
// file, and nothing is written from it.
TEST_P(TruncatedMapping, StatementsWritesAndSavesFailNamingTheFile) {
  const TruncationCase& c = GetParam();
  const testing::SavedDiskRoot saved = testing::saved_disk_root(build_code_graph());
  auto opened = load_disk_graph_dir(saved.root);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  dir_graph::DirGraph& graph = **opened;
  // The read before the cut shows that the graph was answering, so a later failure can be put down
  // to the damage.
  auto before = execute_read(graph, kCalls, ExecuteOptions{});
  ASSERT_TRUE(before.has_value()) << before.error().message();
  ASSERT_EQ(before->rows.size(), 7u);

  const MappedTarget target = target_of(graph, c.target);
  const fs::path& path = target.path;
  // Guards the resize below: the file about to be cut has to lie under the generation this test
  // saved itself.
  ASSERT_TRUE(path.string().starts_with(saved.generation.string())) << path << " lies outside " << saved.generation;
  // Taken before the cut, because growing the file back needs the old length. A file of 4096 bytes
  // becomes 2048 under half and 0 under the other two cuts.
  const auto length = fs::file_size(path);
  ASSERT_GT(length, 0u) << path;
  fs::resize_file(path, c.cut == Cut::half ? length / 2 : 0);
  if (c.cut == Cut::whole_then_grown_back) {
    // A read faults on the vanished pages; growing the file again does not bring their bytes back.
    target.touch();
    // The file now has its old length but holds zeros, so its size alone no longer tells that it
    // was cut. The touch has to come between the two resizes, while the pages are missing.
    fs::resize_file(path, length);
  }
  const std::string named = "mapped file '" + path.string() + "' was truncated while in use";

  // Run twice, because the failure has to last: a second statement must not answer from whatever
  // the first one left behind.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto read = execute_read(graph, kCalls, ExecuteOptions{});
    ASSERT_FALSE(read.has_value()) << c.name << ": the read answered " << read->rows.size() << " rows";
    EXPECT_NE(read.error().message().find(named), std::string::npos) << read.error().message();
  }

  // Sampled after the failed reads and right before the write, so the comparison below speaks of
  // the write alone.
  const std::uint64_t generation_before = graph_generation(graph);
  auto write = languages::cypher::write::execute_mut(
      graph, "MATCH (f:Function {name: 'main'}) SET f.lines = 99 RETURN f.lines AS lines", ExecuteOptions{});
  ASSERT_FALSE(write.has_value()) << c.name << ": the write was kept";
  EXPECT_NE(write.error().message().find(named), std::string::npos) << write.error().message();
  EXPECT_EQ(graph_generation(graph), generation_before);

  auto saved_again = save_disk_dir_graph(graph);
  ASSERT_FALSE(saved_again.has_value()) << c.name << ": a generation was published from the damaged file";
  EXPECT_NE(saved_again.error().find(named), std::string::npos) << saved_again.error();
  // Asks the root on disk rather than the graph in memory: its current generation must still be
  // the directory of the first save.
  const auto current = storage::disk::read_current_generation(saved.root);
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->directory, saved.generation);
}

// Each target is cut in at least one way, and the column file in all three.
INSTANTIATE_TEST_SUITE_P(
    Files, TruncatedMapping,
    ::testing::Values(TruncationCase{"node_slots_half", Target::node_slots, Cut::half},
                      TruncationCase{"node_slots_whole", Target::node_slots, Cut::whole},
                      TruncationCase{"out_offsets_whole", Target::out_offsets, Cut::whole},
                      TruncationCase{"out_edges_half", Target::out_edges, Cut::half},
                      TruncationCase{"in_edges_whole", Target::in_edges, Cut::whole},
                      TruncationCase{"edge_endpoints_grown_back", Target::edge_endpoints, Cut::whole_then_grown_back},
                      TruncationCase{"edge_property_offsets_whole", Target::edge_property_offsets, Cut::whole},
                      TruncationCase{"edge_property_heap_half", Target::edge_property_heap, Cut::half},
                      TruncationCase{"column_file_half", Target::function_columns, Cut::half},
                      TruncationCase{"column_file_whole", Target::function_columns, Cut::whole},
                      TruncationCase{"column_file_grown_back", Target::function_columns, Cut::whole_then_grown_back}),
    [](const ::testing::TestParamInfo<TruncationCase>& info) { return std::string(info.param.name); });

// Another graph's damaged file is not this graph's: a graph whose own files are whole answers as before.
TEST(TruncatedMappingOfAnotherGraph, LeavesThisGraphAnswering) {
  // Both roots come from the same fixture and are open in one process, so they differ in their
  // directories and not in what they hold.
  const testing::SavedDiskRoot damaged = testing::saved_disk_root(build_code_graph());
  const testing::SavedDiskRoot whole = testing::saved_disk_root(build_code_graph());
  auto first = load_disk_graph_dir(damaged.root);
  auto second = load_disk_graph_dir(whole.root);
  ASSERT_TRUE(first.has_value() && second.has_value());
  fs::resize_file(target_of(**first, Target::node_slots).path, 0);
  // The damaged graph is read first, so that its failure has already happened when the other graph
  // is asked.
  EXPECT_FALSE(execute_read(**first, kCalls, ExecuteOptions{}).has_value());
  auto answer = execute_read(**second, kCalls, ExecuteOptions{});
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  EXPECT_EQ(answer->rows.size(), 7u);
}

}  // namespace truncated_mapping_test
}  // namespace
}  // namespace tessel::graph::io
