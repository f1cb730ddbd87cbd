/*
 * Builds random graphs, writes and reopens them, then compares the connection type index and the
 * peer count histogram with plain maps counted from the same edges. One edge is removed between
 * the two counts: `sources` is taken before it and `peers` after it, which matches what each
 * structure is expected to answer. The last checks look at the files the builds leave in the
 * segment directory.
 */
#include "graph/storage/disk/topology_index.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "graph/storage/disk/topology_files.hpp"
#include "support/param_names.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;

// Edges draw their ends and type at random, so a shape with edges needs at least one node and one
// type; the remainders would otherwise divide by zero.
struct IndexCase {
  std::string name;
  std::uint32_t nodes;
  std::uint32_t edges;
  std::vector<std::uint64_t> types;
  unsigned seed;
};
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class TopologyIndexTest : public ::testing::TestWithParam<IndexCase> {};

// Built from written and reopened arrays, both structures answer what a count over the live edges gives,
// including a type key with the top bit set (ordered as an unsigned number) and a removed edge, which the
// histogram leaves out and the index, reading the stored endpoints, still lists until the next build.
TEST_P(TopologyIndexTest, AnswersAsACountOverTheEdges) {
  const auto& shape = GetParam();
  std::mt19937 random(shape.seed);
  DiskTopology built;
  for (std::uint32_t i = 0; i < shape.nodes; ++i) built.add_node(1, i);
  for (std::uint32_t i = 0; i < shape.edges; ++i) {
    built.add_edge(random() % shape.nodes, random() % shape.nodes, shape.types[random() % shape.types.size()]);
  }
  TempDir dir;
  ASSERT_TRUE(write_topology(built, dir.path()).has_value());
  auto topology = open_topology(dir.path());
  ASSERT_TRUE(topology.has_value()) << topology.error().message;

  std::map<std::uint64_t, std::set<std::uint32_t>> sources;
  for (const auto& edge : topology->edge_references()) sources[edge.connection_type].insert(edge.source);
  std::optional<DiskEdgeRef> removed;
  if (shape.edges > 0) {
    removed = topology->edge_references().front();
    ASSERT_TRUE(topology->remove_edge(removed->edge));
  }
  std::map<std::uint64_t, std::map<std::uint32_t, std::uint32_t>> peers;
  // One record for each edge slot, the removed edge's included, so leaving that edge out is up to
  // the histogram build.
  std::vector<EdgeEndpoints> records;
  for (std::uint32_t edge = 0; edge < topology->next_edge_idx; ++edge) records.push_back(topology->endpoints(edge));
  for (const auto& edge : topology->edge_references()) ++peers[edge.connection_type][edge.target];

  auto index = build_conn_type_index(*topology, topology->node_slot_count(), dir / "seg_000");
  ASSERT_TRUE(index.has_value()) << index.error().message;
  auto histogram = build_peer_count_histogram(records, dir / "seg_000");
  ASSERT_TRUE(histogram.has_value()) << histogram.error().message;
  EXPECT_EQ(index->types.len(), sources.size());
  EXPECT_TRUE(std::is_sorted(index->types.as_span().begin(), index->types.as_span().end()));
  for (const auto type : shape.types) {
    const auto listed = index_sources_of_type(*index, type, std::nullopt);
    // A type no edge carries must give no value, not an empty list. The random draw may also miss
    // a listed type, hence the question to `sources`.
    ASSERT_EQ(listed.has_value(), sources.contains(type));
    if (listed) {
      // The set is ascending without repeats, so the index must list each source once, in order.
      EXPECT_EQ(*listed, std::vector<std::uint32_t>(sources[type].begin(), sources[type].end()));
      EXPECT_EQ(index_sources_of_type(*index, type, 1)->size(), 1u);
    }
    const auto counted = histogram_peer_counts(*histogram, type);
    ASSERT_EQ(counted.has_value(), peers.contains(type)) << type;
    if (counted) {
      // Copied into a map first, so the histogram's own order is not tested.
      const std::map<std::uint32_t, std::uint32_t> ordered(counted->begin(), counted->end());
      EXPECT_EQ(ordered, peers[type]);
    }
  }
  EXPECT_FALSE(index_sources_of_type(*index, 999, std::nullopt).has_value());
  EXPECT_TRUE(fs::exists(dir / "seg_000" / "conn_type_index_offsets.bin"));
  // One 8-byte offset per type and one more to close the last range: three types take 32 bytes, no
  // types 8.
  EXPECT_EQ(fs::file_size(dir / "seg_000" / "conn_type_index_offsets.bin"), (sources.size() + 1) * 8);
  if (shape.edges == 0) {
    EXPECT_FALSE(fs::exists(dir / "seg_000" / "peer_count_types.bin")) << "no records, no files";
  }
  // Built again into the same directory: the existing files are not overwritten.
  EXPECT_FALSE(build_conn_type_index(*topology, topology->node_slot_count(), dir / "seg_000").has_value());
}

// The parallel case must repeat edges: three nodes and two types allow 18 different ones, and it
// adds 40.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TopologyIndexTest,
    ::testing::Values(IndexCase{"one type", 20, 60, {5}, 1},
                      IndexCase{"top bit type", 30, 120, {1, 0x8000000000000000ULL, 9}, 2},
                      IndexCase{"parallel edges", 3, 40, {5, 9}, 3}, IndexCase{"no edges", 4, 0, {5}, 4}),
    test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::storage::disk
