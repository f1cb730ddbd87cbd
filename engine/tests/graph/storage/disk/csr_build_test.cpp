#include "graph/storage/disk/csr_build.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graph/storage/disk/disk_test_files.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "support/temp_dir.hpp"
#include "support/root_checksums.hpp"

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
  CsrAlgorithm algorithm = CsrAlgorithm::MergeSort;
  std::uint64_t partition_nodes = kDefaultCsrPartitionNodes;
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
  options.algorithm = param.algorithm;
  options.scatter.partition_nodes = param.partition_nodes;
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
                                           BuildCase{"MoreNodesThanEdges", 500, 40, 5, 4},
                                           BuildCase{"PartitionedInOneChunk", 60, 500, 1u << 20, 64,
                                                     CsrAlgorithm::Partitioned},
                                           BuildCase{"PartitionsOfSevenNodes", 200, 3000, 13, 3,
                                                     CsrAlgorithm::Partitioned, 7}),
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
  // The merge sort fills the places past the last range with the edges outside the node slots.
  CsrBuildOptions options;
  options.algorithm = CsrAlgorithm::MergeSort;
  auto built = disk_csr_build(topology, dir.path() / "seg_000", options);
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
    std::optional<std::string> algo, chunk_mb, force_chunks, debug, width;
    std::uint64_t edges;
    CsrAlgorithm algorithm;
    std::uint64_t chunk_records;
    bool progress;
    std::uint64_t partition_nodes = kDefaultCsrPartitionNodes;
  };
  auto set = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };
  const auto merge = CsrAlgorithm::MergeSort;
  const auto partitioned = CsrAlgorithm::Partitioned;
  const std::optional<std::string> none;
  for (const auto& c : {Case{"merge_sort", "1", none, none, none, 1000000, merge, 43690, false},
                        Case{"merge_sort", "1", "3", "", none, 10, merge, 4, true},
                        Case{"merge_sort", "0", "0", none, none, 10, merge, 10, false},
                        Case{"merge_sort", none, none, "yes", none, 1200000000, merge, 536870912, true},
                        // The partitioned road's incoming sort takes no forced chunk count, and has its own default.
                        Case{none, "1", none, none, none, 1000000, partitioned, 43690, false},
                        Case{none, "1", "3", "", none, 10, partitioned, 10, true},
                        Case{none, none, "7", none, none, 1200000000, partitioned, 223696213, false},
                        // Only the exact name selects the merge sort.
                        Case{"MERGE_SORT", none, "3", none, "250", 10, partitioned, 10, false, 250},
                        Case{"", none, none, none, "+4", 10, partitioned, 10, false, 4},
                        Case{none, none, none, none, "0", 10, partitioned, 10, false},
                        Case{none, none, none, none, "-3", 10, partitioned, 10, false}}) {
    set("TESSEL_CSR_ALGO", c.algo);
    set("TESSEL_CSR_CHUNK_MB", c.chunk_mb);
    set("TESSEL_CSR_FORCE_CHUNKS", c.force_chunks);
    set("TESSEL_BUILD_DEBUG", c.debug);
    set("TESSEL_CSR_CHUNK", c.width);
    const auto options = csr_build_options_from_env(c.edges);
    const std::string trace = c.algo.value_or("(unset)") + " " + std::to_string(c.edges);
    EXPECT_EQ(options.algorithm, c.algorithm) << trace;
    EXPECT_EQ(options.chunk_records, c.chunk_records) << trace;
    EXPECT_EQ(options.progress != nullptr, c.progress) << trace;
    EXPECT_EQ(options.scatter.partition_nodes, c.partition_nodes) << trace;
  }
  for (const char* name : {"TESSEL_CSR_ALGO", "TESSEL_CSR_CHUNK_MB", "TESSEL_CSR_FORCE_CHUNKS", "TESSEL_BUILD_DEBUG",
                           "TESSEL_CSR_CHUNK"}) {
    ::unsetenv(name);
  }
}

struct ProgressCase {
  const char* name;
  CsrAlgorithm algorithm;
  std::uint64_t chunk_records;
  std::vector<std::string> lines;  // each up to its first ": "
  const char* total_end;
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class CsrBuildProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(CsrBuildProgress, LinesFollowTheSteps) {
  TempDir dir;
  auto topology = random_topology(10, 50, 4);
  fill_pending(topology);
  std::ostringstream lines;
  CsrBuildOptions options;
  options.algorithm = GetParam().algorithm;
  options.chunk_records = GetParam().chunk_records;
  options.progress = &lines;
  ASSERT_TRUE(disk_csr_build(topology, dir.path() / "seg_000", options).has_value());
  std::vector<std::string> got;
  std::istringstream read(lines.str());
  for (std::string line; std::getline(read, line);) got.push_back(line.substr(0, line.find(": ") + 2));
  EXPECT_EQ(got, GetParam().lines);
  EXPECT_NE(lines.str().find(GetParam().total_end), std::string::npos) << lines.str();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, CsrBuildProgress,
    ::testing::Values(
        ProgressCase{"MergeSort",
                     CsrAlgorithm::MergeSort,
                     1u << 20,
                     {"    CSR step 1/4: ", "    CSR step 2/4: ", "      out single-chunk sort+write: ",
                      "    CSR step 3/4: ", "      in single-chunk sort+write: ", "    CSR step 4/4: ",
                      "    CSR total: "},
                     " edges, 10 nodes) [merge_sort]\n"},
        ProgressCase{"Partitioned",
                     CsrAlgorithm::Partitioned,
                     1u << 20,
                     {"    CSR step 1/3: ", "    CSR step 2/3: ", "    CSR step 3a/4: ", "    CSR step 3b/4: ",
                      "      in sort single-chunk: ", "    CSR step 4/4: ", "    CSR total: "},
                     " edges, 10 nodes) [partitioned]\n"},
        ProgressCase{"PartitionedInChunks",
                     CsrAlgorithm::Partitioned,
                     16,
                     {"    CSR step 1/3: ", "    CSR step 2/3: ", "    CSR step 3a/4: ", "    CSR step 3b/4: ",
                      "      in sort 4 chunks: ", "      in merge: ", "    CSR step 4/4: ", "    CSR total: "},
                     " edges, 10 nodes) [partitioned]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole listing of a built graph directory: every file below it, by relative path, with its bytes.
std::map<std::string, std::vector<std::uint8_t>> directory_files(const fs::path& root) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = tessel::testing::read_file(entry.path());
  }
  return files;
}

// Edges drawn from a seeded generator over the case's node slots when the test runs, not when the table is
// built: every start of the test binary (one per ctest entry) builds the table, and copying a case's hundred
// thousand edges into it was a good part of that start's work.
struct SeededEdges {
  std::uint32_t count;
  std::vector<std::uint64_t> types;
  std::uint32_t seed;
};

struct RoadsCase {
  const char* name;
  std::uint32_t nodes;
  std::vector<EdgeEndpoints> edges;  // when `seeded` is empty
  std::uint64_t partition_nodes;
  std::uint64_t buffer_bytes;
  std::uint64_t chunk_records;
  std::optional<SeededEdges> seeded = std::nullopt;
};
void PrintTo(const RoadsCase& c, std::ostream* os) { *os << c.name; }

// Edges from a seeded generator over `nodes` node slots and the connection types of `types`.
std::vector<EdgeEndpoints> seeded_edges(std::uint32_t nodes, std::uint32_t count, std::vector<std::uint64_t> types,
                                        std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<EdgeEndpoints> edges;
  for (std::uint32_t i = 0; i < count; ++i) {
    edges.push_back({static_cast<std::uint32_t>(random() % nodes), static_cast<std::uint32_t>(random() % nodes),
                     types[random() % types.size()]});
  }
  return edges;
}

// A hub whose edges run both ways to every other node, in descending type order, with parallel copies: the
// hub is the last node of one partition (width 4) and its partner the first of the next.
std::vector<EdgeEndpoints> hub_edges() {
  std::vector<EdgeEndpoints> edges;
  for (std::uint64_t type = 6; type > 0; --type) {
    for (std::uint32_t other = 0; other < 8; ++other) {
      edges.push_back({3, other, type});
      edges.push_back({other, 4, type * 3 % 7});
      if (other % 3 == 0) edges.push_back({3, other, type});
    }
  }
  return edges;
}

std::vector<std::uint64_t> many_types() {
  std::vector<std::uint64_t> types{0x8000000000000000ull, 1, 0, 0xFFFFFFFFFFFFFFFFull};
  for (std::uint64_t i = 0; i < 40; ++i) types.push_back(i * 0x9E3779B97F4A7C15ull);
  return types;
}

const std::uint32_t kOut = kNoIndex;

std::vector<EdgeEndpoints> edges_of(const RoadsCase& c) {
  if (!c.seeded) return c.edges;
  return seeded_edges(c.nodes, c.seeded->count, c.seeded->types, c.seeded->seed);
}

class CsrBuildRoads : public ::testing::TestWithParam<RoadsCase> {};

// Both roads over one edge table write the same files, byte for byte, with one exception: the places of
// "out_edges.bin" past the last node's range, which the scatter leaves zero. The scatter's partitions never
// hold more than their ceiling.
TEST_P(CsrBuildRoads, WriteTheSameFiles) {
  const auto& param = GetParam();
  const std::vector<EdgeEndpoints> edges = edges_of(param);
  TempDir dir;
  std::map<CsrAlgorithm, std::map<std::string, std::vector<std::uint8_t>>> files;
  std::map<CsrAlgorithm, std::optional<CsrBuildResult>> results;
  std::map<CsrAlgorithm, decltype(DiskTopology{}.edge_references())> references;
  std::uint64_t counted_out = 0;
  for (const auto algorithm : {CsrAlgorithm::MergeSort, CsrAlgorithm::Partitioned}) {
    DiskTopology topology;
    for (std::uint32_t i = 0; i < param.nodes; ++i) topology.add_node(1 + i % 2, i);
    topology.pending_edges = MmapOrVec<EdgeEndpoints>::from_vec(edges);
    CsrBuildOptions options;
    options.algorithm = algorithm;
    options.chunk_records = param.chunk_records;
    options.scatter.partition_nodes = param.partition_nodes;
    options.scatter.buffer_bytes = param.buffer_bytes;
    options.scatter.threads = 3;
    const auto root = dir.path() / (algorithm == CsrAlgorithm::MergeSort ? "merge" : "partitioned");
    auto built = disk_csr_build(topology, root / "seg_000", options);
    ASSERT_TRUE(built.has_value()) << built.error().message;
    if (edges.empty()) {
      EXPECT_FALSE(built->has_value());
      EXPECT_FALSE(fs::exists(root));
      continue;
    }
    ASSERT_TRUE(built->has_value());
    files[algorithm] = directory_files(root);
    counted_out = topology.out_offsets.get(param.nodes);
    results[algorithm] = std::move(*built);
    // The open refuses a live edge with an end outside the graph, as it should; the others open.
    const bool openable = std::all_of(edges.begin(), edges.end(), [&](const EdgeEndpoints& ends) {
      return ends.source == kNoIndex || (ends.source < param.nodes && ends.target < param.nodes);
    });
    if (!openable) continue;
    auto opened = open_topology(root);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    references[algorithm] = opened->edge_references();
  }
  if (edges.empty()) return;
  EXPECT_EQ(references[CsrAlgorithm::Partitioned], references[CsrAlgorithm::MergeSort]);

  auto& merged = files[CsrAlgorithm::MergeSort];
  auto& scattered = files[CsrAlgorithm::Partitioned];
  const std::string out_edges = (fs::path("seg_000") / kOutEdgesFile).string();
  ASSERT_TRUE(merged.contains(out_edges) && scattered.contains(out_edges));
  const auto counted_bytes = counted_out * sizeof(CsrEntry);
  auto& scattered_out = scattered[out_edges];
  auto& merged_out = merged[out_edges];
  ASSERT_EQ(scattered_out.size(), merged_out.size());
  EXPECT_TRUE(std::all_of(scattered_out.begin() + static_cast<std::ptrdiff_t>(counted_bytes), scattered_out.end(),
                          [](std::uint8_t byte) { return byte == 0; }))
      << "the places past the last range stay zero";
  std::copy(merged_out.begin() + static_cast<std::ptrdiff_t>(counted_bytes), merged_out.end(),
            scattered_out.begin() + static_cast<std::ptrdiff_t>(counted_bytes));
  // The array record's checksum of out_edges.bin covers those places too, so it is compared apart: each
  // road's record holds the checksum of its own files (the open above checks them).
  for (auto* road : {&merged, &scattered}) {
    auto& record = (*road)[std::string(kDiskMetaFileName)];
    const std::string text = tessel::testing::without_array_checksums(std::string(record.begin(), record.end()));
    record.assign(text.begin(), text.end());
  }
  EXPECT_EQ(scattered, merged);

  const auto& scatter = results[CsrAlgorithm::Partitioned]->scatter;
  const auto ceiling = std::max<std::uint64_t>(param.buffer_bytes, sizeof(CsrScatterRecord));
  EXPECT_LE(scatter.most_buffered_bytes, ceiling);
  const auto per_flush = ceiling / sizeof(CsrScatterRecord);
  EXPECT_EQ(scatter.flushes, (counted_out + per_flush - 1) / per_flush);
  EXPECT_EQ(scatter.partitions, (param.nodes + param.partition_nodes - 1) / param.partition_nodes);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, CsrBuildRoads,
    ::testing::Values(
        RoadsCase{"NoEdges", 3, {}, 2, 1u << 20, 64},
        RoadsCase{"OneNode", 1, {{0, 0, 5}, {0, 0, 1}, {0, 0, 5}}, 1, 1u << 20, 64},
        RoadsCase{"SelfLoops", 5, {{4, 4, 2}, {1, 1, 9}, {4, 4, 1}, {0, 0, 0}, {1, 1, 9}, {2, 3, 9}}, 2, 1u << 20, 2},
        RoadsCase{"ParallelEdges", 3, std::vector<EdgeEndpoints>(7, {0, 2, 7}), 1, 1u << 20, 3},
        RoadsCase{"ManyTypes", 12, {}, 5, 1u << 20, 1u << 20, SeededEdges{600, many_types(), 5}},
        RoadsCase{"ManyTypesInChunks", 12, {}, 5, 1u << 20, 37, SeededEdges{600, many_types(), 6}},
        RoadsCase{"HubOnAPartitionBoundary", 8, hub_edges(), 4, 1u << 20, 64},
        // Enough nodes that the sort by type is cut into ranges for several workers.
        RoadsCase{"NodesForSeveralWorkers", 40000, {}, 6000, 1u << 20, 50000, SeededEdges{160000, many_types(), 11}},
        // A ceiling of one record, then of a few: a flush per record, or per few, over a partition per node.
        RoadsCase{"CeilingOfOneRecord", 8, hub_edges(), 1, 12, 64},
        RoadsCase{"CeilingBelowOneRecord", 8, hub_edges(), 1, 5, 64},
        RoadsCase{"CeilingOfSevenRecordsAndABit", 20, {}, 1, 7 * 12 + 11, 50, SeededEdges{900, {3, 1, 2}, 9}},
        // Endpoints outside the node slots: a removed edge, a target past the slots, a source past them.
        RoadsCase{"RemovedEdges", 5, {{1, 2, 4}, {kOut, kOut, 0}, {4, 0, 3}, {kOut, kOut, 0}, {0, 1, 3}}, 2, 24, 2},
        RoadsCase{"EdgesOutsideTheNodeSlots",
                  4,
                  {{1, 2, 4}, {kOut, kOut, 0}, {0, 9, 3}, {7, 1, 3}, {2, 2, 4}, {kOut, kOut, 0}, {0, 1, 3}},
                  2,
                  24,
                  2},
        RoadsCase{"NoNodeSlots", 0, {{3, 1, 5}, {kOut, kOut, 0}, {1, 1, 2}}, 3, 1u << 20, 64}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::storage::disk
