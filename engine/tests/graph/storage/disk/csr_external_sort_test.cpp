/*
 * Exercises the sort that turns an edge list into a file of CsrEntry records, either in one chunk
 * or through sorted chunk files that are then merged. random_edge_list makes the input and
 * sorted_in_memory the expected order: by node, then connection type, then edge index. Small
 * values of chunk_records and merge_fan_in push short lists onto the merging road, and the report
 * tells which road ran. Further tests pin the behaviour on failure, the cut computed by
 * csr_sort_plan, the parsing of chunk settings and the progress lines.
 */
#include "graph/storage/disk/csr_external_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graph/storage/disk/disk_test_files.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;

// A few types, one with the top bit set, so that a signed comparison would misplace it.
const std::uint64_t kSortTypes[] = {7, 1, 0x8000000000000000ull, 3, 0xFFFFFFFFFFFFFFF0ull};

// Random edges over `nodes` nodes, with self-loops, parallel edges and removed records (both endpoints
// 0xFFFFFFFF), which sort after every node.
std::vector<EdgeEndpoints> random_edge_list(std::uint64_t edges, std::uint32_t nodes, std::uint32_t seed) {
  // The C++ standard fixes the output of mt19937, and plain remainders add nothing
  // library-dependent, so a seed gives the same list everywhere.
  std::mt19937 random(seed);
  std::vector<EdgeEndpoints> list;
  for (std::uint64_t i = 0; i < edges; ++i) {
    // One roll in twenty each goes to a removed record, a copy of an earlier entry and a
    // self-loop. A roll of 1 on an empty list falls through to an ordinary edge, which avoids a
    // remainder by zero. A copied entry may itself be a removed record.
    const auto roll = random() % 20;
    if (roll == 0) {
      list.push_back({kNoIndex, kNoIndex, 0});
    } else if (roll == 1 && !list.empty()) {
      list.push_back(list[random() % list.size()]);  // a parallel edge
    } else {
      const auto source = static_cast<std::uint32_t>(random() % nodes);
      const auto target = roll == 2 ? source : static_cast<std::uint32_t>(random() % nodes);
      list.push_back({source, target, kSortTypes[random() % std::size(kSortTypes)]});
    }
  }
  return list;
}

// The order an in-memory stable sort gives.
std::vector<CsrEntry> sorted_in_memory(const std::vector<EdgeEndpoints>& edges, DiskDirection direction) {
  const bool outgoing = direction == DiskDirection::Outgoing;
  // Positions are sorted instead of edges, because each entry must carry its edge index. They
  // start ascending, and the stable sort keeps that order among edges equal in node and type.
  // Removed records stay in.
  std::vector<std::uint32_t> order(edges.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const auto ka = outgoing ? edges[a].source : edges[a].target;
    const auto kb = outgoing ? edges[b].source : edges[b].target;
    if (ka != kb) return ka < kb;
    return edges[a].connection_type < edges[b].connection_type;
  });
  std::vector<CsrEntry> entries;
  for (const auto i : order) entries.push_back({outgoing ? edges[i].target : edges[i].source, i});
  return entries;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One budget and the work it must cause. Beyond a single chunk, chunks is edges / chunk_records
// rounded up, and each pass divides the file count by fan_in, rounded up, until one is left.
struct SortCase {
  std::string name;
  std::uint64_t edges;
  std::uint32_t nodes;
  std::uint64_t chunk_records;
  std::uint64_t fan_in;
  std::uint64_t chunks;  // chunk files written; 0 for the single-chunk road
  std::uint64_t merge_passes;
};
void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class CsrExternalSortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(CsrExternalSortTest, EqualsAnInMemorySortForEveryBudget) {
  const auto& param = GetParam();
  const auto edges = random_edge_list(param.edges, param.nodes, static_cast<std::uint32_t>(param.edges * 31 + param.chunk_records));
  for (const auto direction : {DiskDirection::Outgoing, DiskDirection::Incoming}) {
    TempDir dir;
    fs::create_directories(dir.path() / "chunks");
    CsrSortOptions options;
    options.chunk_records = param.chunk_records;
    options.merge_fan_in = param.fan_in;
    options.label = direction == DiskDirection::Outgoing ? "out" : "in";
    CsrSortReport report;
    auto sorted = csr_external_sort(edges, direction, dir.path() / "chunks", dir.path() / "result.bin", options, &report);
    ASSERT_TRUE(sorted.has_value()) << sorted.error().message;
    EXPECT_EQ(sorted->to_vec(), sorted_in_memory(edges, direction));
    EXPECT_EQ(report.chunks, param.chunks);
    EXPECT_EQ(report.merge_passes, param.merge_passes);
    EXPECT_TRUE(names_in(dir.path() / "chunks").empty()) << "chunk files left behind";
    // The result file has room for at least 64 entries and holds exactly the sorted ones.
    EXPECT_EQ(fs::file_size(dir.path() / "result.bin"), std::max<std::uint64_t>(param.edges, 64) * sizeof(CsrEntry));
  }
}

// The expected passes follow from the fan-in. 9000 edges by 70 make 129 files, one more than two
// full groups of 64, so they go 129, 3, 1: two passes. 2000 by 33 make 61, merged in pairs as 61,
// 31, 16, 8, 4, 2, 1: six passes. 5000 by 47 make 107, which by threes go 107, 36, 12, 4, 2, 1:
// five passes. A list exactly as long as a chunk still takes the single-chunk road.
INSTANTIATE_TEST_SUITE_P(
    Budgets, CsrExternalSortTest,
    ::testing::Values(SortCase{"OneChunkHoldsAll", 3000, 40, 3000, 64, 0, 0},
                      SortCase{"OneEdge", 1, 1, 5, 64, 0, 0},
                      SortCase{"TenChunksOfOneRecord", 10, 3, 1, 64, 10, 1},
                      SortCase{"ChunksOfFourFourTwo", 10, 3, 4, 64, 3, 1},
                      SortCase{"ManyChunksOnePass", 3000, 40, 100, 64, 30, 1},
                      SortCase{"TwoPassesOfSixtyFour", 9000, 200, 70, 64, 129, 2},
                      SortCase{"PairwiseMergesOverFewNodes", 2000, 5, 33, 2, 61, 6},
                      SortCase{"FanInThreeWithAShortLastChunk", 5000, 300, 47, 3, 107, 5}),
    [](const auto& info) { return info.param.name; });

TEST(CsrExternalSort, EqualKeysAcrossChunksKeepEdgeOrder) {
  // Three edges into one target, types 9, 2, 2, one per chunk: the type-2 edges first, in edge order.
  const std::vector<EdgeEndpoints> edges = {{0, 5, 9}, {1, 5, 2}, {2, 5, 2}};
  TempDir dir;
  CsrSortOptions options;
  // Each edge is its own chunk, so edges 1 and 2, equal in target and type, meet only in the
  // merge, which must take the earlier chunk first on a tie. The expected entries are {source,
  // edge index}.
  options.chunk_records = 1;
  options.label = "in";
  auto sorted = csr_external_sort(edges, DiskDirection::Incoming, dir.path(), dir.path() / "in_edges.bin", options);
  ASSERT_TRUE(sorted.has_value()) << sorted.error().message;
  EXPECT_EQ(sorted->to_vec(), (std::vector<CsrEntry>{{1, 1}, {2, 2}, {0, 0}}));
}

TEST(CsrExternalSort, NeverWritesOverAnExistingFile) {
  const auto edges = random_edge_list(100, 10, 5);
  struct Case {
    std::string taken;  // the name that already exists
    std::uint64_t chunk_records;
  };
  // With 100 edges, 1000 records per chunk takes the single-chunk road and 10 per chunk makes ten
  // chunk files. The taken names thus block the result on both roads, and the fourth chunk file,
  // as numbering starts at 0.
  for (const Case& c : {Case{"result.bin", 1000}, Case{"result.bin", 10}, Case{"chunk_out_3.bin", 10}}) {
    TempDir dir;
    test_files::write_text(dir.path() / c.taken, "keep");
    CsrSortOptions options;
    options.chunk_records = c.chunk_records;
    auto sorted = csr_external_sort(edges, DiskDirection::Outgoing, dir.path(), dir.path() / "result.bin", options);
    ASSERT_FALSE(sorted.has_value()) << c.taken;
    EXPECT_EQ(sorted.error().message, "creating '" + (dir.path() / c.taken).string() + "': File exists (os error 17)");
    EXPECT_EQ(test_files::read_text(dir.path() / c.taken), "keep");
  }
}

TEST(CsrExternalSort, FailureLeavesTheChunkFilesForInspection) {
  const auto edges = random_edge_list(100, 10, 6);
  TempDir dir;
  test_files::write_text(dir.path() / "result.bin", "keep");
  CsrSortOptions options;
  // 100 edges by 40 make chunks of 40, 40 and 20. The existing result.bin stops the sort only
  // after all three are written.
  options.chunk_records = 40;
  ASSERT_FALSE(csr_external_sort(edges, DiskDirection::Outgoing, dir.path(), dir.path() / "result.bin", options));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"chunk_out_0.bin", "chunk_out_1.bin", "chunk_out_2.bin",
                                                            "result.bin"}));
}

struct PlanCase {
  std::string name;
  // The first setting is a chunk size in mebibytes, the second a forced number of chunks, which
  // wins when both are set.
  CsrChunkSettings settings;
  std::uint64_t edges;
  std::uint64_t chunk_records;
  std::uint64_t chunks;
};
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class CsrSortPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(CsrSortPlanTest, CutsTheEdgesAsSet) {
  const auto plan = csr_sort_plan(GetParam().settings, GetParam().edges);
  EXPECT_EQ(plan.chunk_records, GetParam().chunk_records);
  EXPECT_EQ(plan.chunk_count, GetParam().chunks);
}

// Forcing 3 chunks on 10 edges gives 10 / 3 rounded up, 4 records, cut as 4, 4, 2; forcing 20
// stops at one record each, hence 10 chunks. One mebibyte gives 1048576 / 24 rounded down, 43690
// records, so 1000000 edges need 23 chunks. 2^60 mebibytes are 2^80 bytes, which must not wrap in
// 64 bits; the chunk is capped at the 5 edges.
INSTANTIATE_TEST_SUITE_P(
    Settings, CsrSortPlanTest,
    ::testing::Values(PlanCase{"ForceThreeOfTen", {std::nullopt, 3}, 10, 4, 3},
                      PlanCase{"ForceFourOfTen", {std::nullopt, 4}, 10, 3, 4},
                      PlanCase{"ForceMoreThanEdges", {std::nullopt, 20}, 10, 1, 10},
                      PlanCase{"ForceWinsOverSize", {1, 2}, 100000, 50000, 2},
                      PlanCase{"OneMebibyte", {1, std::nullopt}, 1000000, 43690, 23},
                      PlanCase{"SizePastSixtyFourBits", {std::uint64_t{1} << 60, std::nullopt}, 5, 5, 1},
                      PlanCase{"DefaultHoldsSmallLists", {}, 10, 10, 1},
                      PlanCase{"DefaultChunk", {}, 1200000000, 536870912, 3}),
    [](const auto& info) { return info.param.name; });

TEST(CsrChunkSetting, ParsesPositiveDecimalNumbersOnly) {
  struct Case {
    std::optional<std::string_view> text;
    std::optional<std::uint64_t> value;
  };
  // The two twenty-digit numbers are 2^64 - 1, the largest that fits, and 2^64, which must give no
  // value instead of wrapping to 0.
  for (const auto& [text, value] : {Case{"12", 12}, Case{"+7", 7}, Case{"18446744073709551615", UINT64_MAX},
                                    Case{"18446744073709551616", std::nullopt}, Case{"0", std::nullopt},
                                    Case{"-1", std::nullopt}, Case{"", std::nullopt}, Case{"+", std::nullopt},
                                    Case{"1x", std::nullopt}, Case{" 1", std::nullopt}, Case{std::nullopt, std::nullopt}}) {
    EXPECT_EQ(parse_chunk_setting(text), value) << (text ? std::string(*text) : "<unset>");
  }
}

TEST(CsrExternalSort, ProgressLinesNameTheLabelAndChunks) {
  const auto edges = random_edge_list(50, 10, 7);
  struct Case {
    std::uint64_t chunk_records;
    std::vector<std::string> prefixes;
  };
  // 50 edges fit one chunk of 100 and give one line; by 20 they make three chunks and give a sort
  // line and a merge line.
  for (const auto& c : {Case{100, {"      in single-chunk sort+write: "}},
                        Case{20, {"      in sort 3 chunks: ", "      in merge: "}}}) {
    TempDir dir;
    std::ostringstream lines;
    CsrSortOptions options;
    options.chunk_records = c.chunk_records;
    options.label = "in";
    options.progress = &lines;
    ASSERT_TRUE(csr_external_sort(edges, DiskDirection::Incoming, dir.path(), dir.path() / "r.bin", options));
    std::istringstream read(lines.str());
    std::vector<std::string> got;
    for (std::string line; std::getline(read, line);) got.push_back(line);
    ASSERT_EQ(got.size(), c.prefixes.size()) << lines.str();
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_TRUE(got[i].starts_with(c.prefixes[i])) << got[i];
      // The rest of the line is the time, such as "0.0s": four characters at least, with the point
      // third from the end.
      const auto duration = got[i].substr(c.prefixes[i].size());
      // Seconds with exactly one decimal and the letter s.
      EXPECT_TRUE(duration.size() >= 4 && duration.ends_with("s") && duration[duration.size() - 3] == '.') << duration;
    }
  }
}

}  // namespace
}  // namespace tessel::graph::storage::disk
