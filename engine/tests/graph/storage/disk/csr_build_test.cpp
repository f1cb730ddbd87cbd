#include "graph/storage/disk/csr_build.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graph/storage/disk/disk_test_files.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;

const std::uint64_t kBuildTypes[] = {0x8000000000000000ull, 1, 42, 9};

// A topology changed at random in its overlays: nodes added and removed, edges with self-loops and
// parallel ones added and removed.
DiskTopology random_topology(std::uint32_t nodes, std::uint32_t edges, std::uint32_t seed) {
  std::mt19937 random(seed);
  DiskTopology topology;
  for (std::uint32_t i = 0; i < nodes; ++i) topology.add_node(1 + random() % 3, i);
  std::vector<std::uint32_t> added;
  for (std::uint32_t i = 0; i < edges; ++i) {
    const auto source = static_cast<std::uint32_t>(random() % nodes);
    const auto target = random() % 10 == 0 ? source : static_cast<std::uint32_t>(random() % nodes);
    const auto type = kBuildTypes[random() % std::size(kBuildTypes)];
    added.push_back(topology.add_edge(source, target, type));
    if (random() % 8 == 0) added.push_back(topology.add_edge(source, target, type));
  }
  for (std::uint32_t i = 0; i < edges / 10; ++i) topology.remove_edge(added[random() % added.size()]);
  if (nodes > 4) topology.remove_node(static_cast<std::uint32_t>(random() % nodes));
  return topology;
}

// The complete edge table of a topology, as a build receives it.
void fill_pending(DiskTopology& topology) {
  std::vector<EdgeEndpoints> table;
  for (std::uint64_t edge = 0; edge < topology.edge_slot_count(); ++edge) {
    table.push_back(topology.endpoints(static_cast<std::uint32_t>(edge)));
  }
  topology.pending_edges = MmapOrVec<EdgeEndpoints>::from_vec(std::move(table));
}

template <class T>
std::vector<T> prefix(const MmapOrVec<T>& array, std::uint64_t length) {
  return array.range_to_vec(0, length);
}

struct BuildCase {
  std::string name;
  std::uint32_t nodes;
  std::uint32_t edges;
  std::uint64_t chunk_records;
  std::uint64_t fan_in;
};
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class CsrBuildTest : public ::testing::TestWithParam<BuildCase> {};

// The external build and the in-memory counting sort of the topology writer give the same arrays, and
// the built directory passes the open's array-against-array check; a second build over the first one's
// files, after more changes, does the same.
TEST_P(CsrBuildTest, MatchesTheInMemoryWriterAndOpens) {
  const auto& param = GetParam();
  TempDir dir;
  auto topology = random_topology(param.nodes, param.edges, param.nodes * 7 + param.edges);
  CsrBuildOptions options;
  options.chunk_records = param.chunk_records;
  options.merge_fan_in = param.fan_in;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto reference_dir = dir.path() / ("reference" + std::to_string(round));
    ASSERT_TRUE(write_topology(topology, reference_dir).has_value());
    auto reference = open_topology(reference_dir);
    ASSERT_TRUE(reference.has_value()) << reference.error().message;

    fill_pending(topology);
    auto built = disk_csr_build(topology, dir.path() / "built" / "seg_000", options);
    ASSERT_TRUE(built.has_value()) << built.error().message;
    ASSERT_TRUE(built->has_value());
    const auto nodes = topology.node_slot_count();
    EXPECT_EQ(topology.node_slots.to_vec(), reference->node_slots.to_vec());
    EXPECT_EQ(topology.edge_endpoints.to_vec(), reference->edge_endpoints.to_vec());
    EXPECT_EQ(topology.out_offsets.to_vec(), reference->out_offsets.to_vec());
    EXPECT_EQ(topology.in_offsets.to_vec(), reference->in_offsets.to_vec());
    EXPECT_EQ(prefix(topology.out_edges, topology.out_offsets.get(nodes)), reference->out_edges.to_vec());
    EXPECT_EQ(prefix(topology.in_edges, topology.in_offsets.get(nodes)), reference->in_edges.to_vec());
    EXPECT_TRUE(topology.pending_edges.empty());
    EXPECT_FALSE(topology.node_slots.is_writable()) << "built arrays are mapped read-only";
    EXPECT_EQ(topology.edge_references(), reference->edge_references());
    for (std::uint32_t node = 0; node < nodes; ++node) {
      for (const auto direction : {DiskDirection::Outgoing, DiskDirection::Incoming}) {
        ASSERT_EQ(topology.edges_directed(node, direction), reference->edges_directed(node, direction)) << node;
      }
    }

    auto opened = open_topology(dir.path() / "built");
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    EXPECT_EQ(opened->edge_references(), reference->edge_references());
    auto meta = read_disk_graph_meta(dir.path() / "built");
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(*meta, (*built)->meta);
    const auto index_dir = dir.path() / ("index" + std::to_string(round));
    fs::create_directories(index_dir);
    auto reference_index = build_conn_type_index(*reference, nodes, index_dir);
    ASSERT_TRUE(reference_index.has_value()) << reference_index.error().message;
    EXPECT_EQ((*built)->conn_type_index.types.to_vec(), reference_index->types.to_vec());
    EXPECT_EQ((*built)->conn_type_index.sources.to_vec(), reference_index->sources.to_vec());
    auto reference_counts = build_peer_count_histogram(reference->edge_endpoints.as_span(), index_dir);
    ASSERT_TRUE(reference_counts.has_value()) << reference_counts.error().message;
    EXPECT_EQ((*built)->peer_counts.types.to_vec(), reference_counts->types.to_vec());
    EXPECT_EQ((*built)->peer_counts.offsets.to_vec(), reference_counts->offsets.to_vec());
    EXPECT_EQ((*built)->peer_counts.entries.to_vec(), reference_counts->entries.to_vec());

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path() / "built" / "seg_000")) {
      if (entry.is_directory()) left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << "temporary directory left: " << left.front();

    // Changes over the new mappings, built again into the same directory.
    std::mt19937 random(round);
    for (int i = 0; i < 20; ++i) {
      topology.add_edge(static_cast<std::uint32_t>(random() % nodes), static_cast<std::uint32_t>(random() % nodes), 42);
    }
    topology.remove_edge(0);
    topology.add_node(2, 99);
  }
}

INSTANTIATE_TEST_SUITE_P(Budgets, CsrBuildTest,
                         ::testing::Values(BuildCase{"InOneChunk", 60, 500, 1u << 20, 64},
                                           BuildCase{"ChunksOfSeven", 60, 500, 7, 64},
                                           BuildCase{"SeveralMergePasses", 200, 3000, 13, 3},
                                           BuildCase{"OneNodeManyParallelEdges", 1, 300, 16, 2},
                                           BuildCase{"MoreNodesThanEdges", 500, 40, 5, 4}),
                         [](const auto& info) { return info.param.name; });

TEST(CsrBuild, NoPendingEdgesTouchesNothing) {
  TempDir dir;
  DiskTopology topology;
  topology.add_node(1, 0);
  auto built = disk_csr_build(topology, dir.path() / "seg_000", {});
  ASSERT_TRUE(built.has_value());
  EXPECT_FALSE(built->has_value());
  EXPECT_FALSE(fs::exists(dir.path() / "seg_000"));
  EXPECT_EQ(topology.appended_nodes.size(), 1u);
}

TEST(CsrBuild, EdgesOutsideTheNodeSlotsJoinNoRange) {
  // No node slots at all: both offsets files hold the single entry 0, and every edge lies past it.
  TempDir dir;
  DiskTopology topology;
  topology.pending_edges = MmapOrVec<EdgeEndpoints>::from_vec({{3, 1, 5}, {kNoIndex, kNoIndex, 0}, {1, 1, 2}});
  auto built = disk_csr_build(topology, dir.path() / "seg_000", {});
  ASSERT_TRUE(built.has_value()) << built.error().message;
  EXPECT_EQ(topology.out_offsets.to_vec(), std::vector<std::uint64_t>{0});
  EXPECT_EQ(topology.in_offsets.to_vec(), std::vector<std::uint64_t>{0});
  EXPECT_EQ(topology.in_edges.to_vec(), (std::vector<CsrEntry>{{1, 2}, {3, 0}, {kNoIndex, 1}}));
  EXPECT_EQ(topology.out_edges.to_vec(), (std::vector<CsrEntry>{{1, 2}, {1, 0}, {kNoIndex, 1}}));
  // Files have room for 64 elements and are never cut back; the lengths live in the metadata.
  EXPECT_EQ(fs::file_size(dir.path() / "seg_000" / kEdgeEndpointsFile), 64 * sizeof(EdgeEndpoints));
  EXPECT_EQ((*built)->meta.out_offsets_len, 1u);
  EXPECT_EQ((*built)->meta.edge_endpoints_len, 3u);
}

TEST(CsrBuild, ABuildNeverSharesItsOutputDirectory) {
  // A directory of the name the build would write into is another build's: the build stops before it
  // writes anything and the graph is as it was.
  TempDir dir;
  auto topology = random_topology(20, 100, 3);
  fill_pending(topology);
  const auto data_dir = dir.path() / "seg_000";
  fs::create_directories(data_dir / "_csr_output_77");
  test_files::write_text(data_dir / "_csr_output_77" / kOutEdgesFile, "other");
  const auto before = topology.edge_references();
  CsrBuildOptions options;
  options.stamp = 77;
  auto built = disk_csr_build(topology, data_dir, options);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().message, "creating '" + (data_dir / "_csr_output_77").string() + "': File exists (os error 17)");
  EXPECT_EQ(test_files::read_text(data_dir / "_csr_output_77" / kOutEdgesFile), "other");
  EXPECT_EQ(topology.edge_references(), before);
  EXPECT_EQ(topology.pending_edges.len(), topology.edge_slot_count());
  EXPECT_FALSE(fs::exists(data_dir / kEdgeEndpointsFile));
}

TEST(CsrBuild, NeverBuildsIntoAPublishedGeneration) {
  TempDir dir;
  const auto generation = dir.path() / "generations" / "gen_00000000000000000004";
  const auto data_dir = generation / "seg_000";
  fs::create_directories(data_dir);
  test_files::write_text(data_dir / kOutEdgesFile, "published");
  auto topology = random_topology(10, 30, 8);
  fill_pending(topology);
  auto built = disk_csr_build(topology, data_dir, {});
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().message, "cannot build CSR arrays into '" + data_dir.string() +
                                       "': it lies in the published generation '" + generation.string() +
                                       "'; build into the writer's working directory");
  EXPECT_EQ(test_files::read_text(data_dir / kOutEdgesFile), "published");
  EXPECT_EQ(std::distance(fs::directory_iterator(data_dir), fs::directory_iterator()), 1);
}

TEST(CsrBuild, OptionsComeFromTheEnvironment) {
  struct Case {
    std::optional<std::string> chunk_mb, force_chunks, debug;
    std::uint64_t edges;
    std::uint64_t chunk_records;
    bool progress;
  };
  auto set = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };
  for (const auto& c : {Case{"1", std::nullopt, std::nullopt, 1000000, 43690, false},
                        Case{"1", "3", "", 10, 4, true},
                        Case{"0", "0", std::nullopt, 10, 10, false},
                        Case{std::nullopt, std::nullopt, "yes", 1200000000, 536870912, true}}) {
    set("TESSEL_CSR_CHUNK_MB", c.chunk_mb);
    set("TESSEL_CSR_FORCE_CHUNKS", c.force_chunks);
    set("TESSEL_BUILD_DEBUG", c.debug);
    const auto options = csr_build_options_from_env(c.edges);
    EXPECT_EQ(options.chunk_records, c.chunk_records) << c.edges;
    EXPECT_EQ(options.progress != nullptr, c.progress) << c.edges;
  }
  for (const char* name : {"TESSEL_CSR_CHUNK_MB", "TESSEL_CSR_FORCE_CHUNKS", "TESSEL_BUILD_DEBUG"}) ::unsetenv(name);
}

TEST(CsrBuild, ProgressLinesFollowTheSteps) {
  TempDir dir;
  auto topology = random_topology(10, 50, 4);
  fill_pending(topology);
  std::ostringstream lines;
  CsrBuildOptions options;
  options.progress = &lines;
  ASSERT_TRUE(disk_csr_build(topology, dir.path() / "seg_000", options).has_value());
  std::vector<std::string> got;
  std::istringstream read(lines.str());
  for (std::string line; std::getline(read, line);) got.push_back(line.substr(0, line.find(": ") + 2));
  EXPECT_EQ(got, (std::vector<std::string>{"    CSR step 1/4: ", "    CSR step 2/4: ", "      out single-chunk sort+write: ",
                                           "    CSR step 3/4: ", "      in single-chunk sort+write: ",
                                           "    CSR step 4/4: ", "    CSR total: "}));
  EXPECT_NE(lines.str().find(" edges, 10 nodes) [merge_sort]\n"), std::string::npos) << lines.str();
}

}  // namespace
}  // namespace tessel::graph::storage::disk
