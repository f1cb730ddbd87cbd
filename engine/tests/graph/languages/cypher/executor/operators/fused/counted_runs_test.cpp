#include "graph/languages/cypher/executor/operators/fused/counted_runs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace tessel::graph::languages::cypher::statement {
namespace {

using Visited = std::tuple<std::size_t, NodeIndex, std::uint64_t>;

// One match of node 7, two of node 5, three of node 1, five of node 4, none of the others; node slots 0-7.
std::shared_ptr<const storage::PeerCountArray> count_table() {
  auto table = std::make_shared<storage::PeerCountArray>(8);
  for (const auto& [node, count] : {std::pair<NodeIndex, int>{5, 2}, {7, 1}, {1, 3}, {4, 5}})
    for (int i = 0; i < count; ++i) table->add(node);
  return table;
}

struct WalkCase {
  const char* what;
  bool from_table;
  std::size_t begin;
  std::size_t end;
  // Positions accepted: all (plain walk), or those of this parity.
  std::optional<std::size_t> parity;
  std::vector<Visited> expected;
};

// Both walks over both count sources: windows starting inside a run, crossing an empty run, reaching past the
// last position or empty, with and without a selector; a position whose count is 0 is never visited.
TEST(CountedRuns, WalksVisitTheCountedNodesOfTheWindowInPositionOrder) {
  // Positions 0-2 hold nodes 5, 2 and 9, then comes an empty run, then nodes 7 and 1, then node 4. Node 2 has
  // no match and node 9 lies past the table, so both count 0.
  const std::vector<NodeIndex> first{5, 2, 9};
  const std::vector<NodeIndex> second{7, 1};
  const std::vector<NodeIndex> third{4};
  const CountedRuns by_table = CountedRuns::from_table({first, {}, second, third}, {}, count_table());
  // Node 11's count of 0 drops it: positions 0-2 hold nodes 10, 12 and 13.
  const CountedRuns by_counts = CountedRuns::from_counts({10, 11, 12, 13}, {4, 0, 1, 2});
  ASSERT_EQ(by_table.positions(), 6u);
  ASSERT_EQ(by_counts.positions(), 3u);

  const std::vector<WalkCase> cases = {
      {"table, every position", true, 0, 6, std::nullopt, {{0, 5, 2}, {3, 7, 1}, {4, 1, 3}, {5, 4, 5}}},
      {"table, inside a run across the empty one", true, 1, 4, std::nullopt, {{3, 7, 1}}},
      {"table, past the end", true, 4, 100, std::nullopt, {{4, 1, 3}, {5, 4, 5}}},
      {"table, empty window", true, 3, 3, std::nullopt, {}},
      {"table, reversed window", true, 5, 2, std::nullopt, {}},
      {"table, window after the end", true, 7, 9, std::nullopt, {}},
      {"table, even positions", true, 0, 6, 0, {{0, 5, 2}, {4, 1, 3}}},
      {"table, odd positions from inside a run", true, 2, 6, 1, {{3, 7, 1}, {5, 4, 5}}},
      {"counts, every position", false, 0, 3, std::nullopt, {{0, 10, 4}, {1, 12, 1}, {2, 13, 2}}},
      {"counts, middle", false, 1, 2, std::nullopt, {{1, 12, 1}}},
      {"counts, past the end", false, 2, 50, std::nullopt, {{2, 13, 2}}},
      {"counts, even positions", false, 0, 50, 0, {{0, 10, 4}, {2, 13, 2}}},
      {"counts, odd positions", false, 0, 3, 1, {{1, 12, 1}}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CountedRuns& runs = c.from_table ? by_table : by_counts;
    std::vector<Visited> visited;
    const auto record = [&](std::size_t position, NodeIndex node, std::uint64_t count) {
      visited.emplace_back(position, node, count);
    };
    if (c.parity) {
      runs.visit_selected(c.begin, c.end, [&](std::size_t position) { return position % 2 == *c.parity; }, record);
    } else {
      runs.visit(c.begin, c.end, record);
    }
    EXPECT_EQ(visited, c.expected);
  }
}

TEST(CountedRuns, NoNodesNoPositions) {
  const CountedRuns runs = CountedRuns::from_counts({}, {});
  EXPECT_EQ(runs.positions(), 0u);
  std::size_t visits = 0;
  runs.visit(0, 10, [&](std::size_t, NodeIndex, std::uint64_t) { ++visits; });
  runs.visit_selected(
      0, 10, [](std::size_t) { return true; }, [&](std::size_t, NodeIndex, std::uint64_t) { ++visits; });
  EXPECT_EQ(visits, 0u);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement
