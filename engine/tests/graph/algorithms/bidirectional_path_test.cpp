/*
 * Calls bidirectional_shortest_path directly on a graph's store and checks the node indices of the
 * path it returns. Nodes are named by creation order, so the graph texts fix the expected indices.
 * The result has two levels: the outer one tells whether the search ran to its end, the inner
 * optional whether a path exists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "algorithm_test_support.hpp"
#include "graph/algorithms/bidirectional_path.hpp"
#include "graph/dir_graph/store_reads.hpp"

namespace tessel::graph::algorithms::testing {
namespace {

using Path = std::optional<std::vector<storage::NodeIndex>>;

// Nodes in creation order a=0 .. h=7: a -R-> b -R-> c -S-> d, a -S-> e -S-> f -S-> g -S-> d, and h alone.
constexpr std::string_view kRoutes =
    "CREATE (a:N)-[:R]->(b:N)-[:R]->(c:N)-[:S]->(d:N), (a)-[:S]->(e:N)-[:S]->(f:N)-[:S]->(g:N)-[:S]->(d), (h:N)";

struct PathCase {
  std::string label;
  storage::NodeIndex source;
  storage::NodeIndex target;
  // No value admits every relationship type; a list admits only the types it names.
  std::optional<std::vector<std::string>> types;
  SearchDirection direction;
  // No value means the search finished without finding a path, which is not a failure.
  Path expected;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.label; }

class BidirectionalPath : public ::testing::TestWithParam<PathCase> {
 protected:
  // GoogleTest builds a fixture for each case, so the graph is made anew and outlives the search
  // that reads it.
  const DirGraph graph_ = graph_of(kRoutes);
};

TEST_P(BidirectionalPath, FindsAFewestHopPathOverTheAdmittedRelationships) {
  const PathCase& c = GetParam();
  const auto found =
      bidirectional_shortest_path(graph_backend(graph_), c.source, c.target, intern_type_names(c.types), c.direction, {});
  // Checks the outer level only; an answer of "no path" passes here and is compared on the next
  // line.
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, c.expected);
}

using Nodes = std::vector<storage::NodeIndex>;

// From 0 to 3 the route over b and c takes three hops and the one over e, f and g four. Admitting
// only S breaks the short route at a->b, which leaves 0, 4, 5, 6, 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, BidirectionalPath,
    ::testing::Values(
        PathCase{"a node to itself is the one-node path", 2, 2, std::nullopt, SearchDirection::Outgoing, Nodes{2}},
        PathCase{"outgoing along the relationships", 0, 2, std::nullopt, SearchDirection::Outgoing, Nodes{0, 1, 2}},
        PathCase{"outgoing against the relationships finds nothing", 2, 0, std::nullopt, SearchDirection::Outgoing,
                 std::nullopt},
        PathCase{"incoming walks them backwards", 2, 0, std::nullopt, SearchDirection::Incoming, Nodes{2, 1, 0}},
        PathCase{"both ways", 2, 0, std::nullopt, SearchDirection::Both, Nodes{2, 1, 0}},
        PathCase{"the shorter of two routes", 0, 3, std::nullopt, SearchDirection::Outgoing, Nodes{0, 1, 2, 3}},
        PathCase{"the shorter route undirected", 3, 0, std::nullopt, SearchDirection::Both, Nodes{3, 2, 1, 0}},
        PathCase{"one type keeps only the longer route", 0, 3, std::vector<std::string>{"S"},
                 SearchDirection::Outgoing, Nodes{0, 4, 5, 6, 3}},
        PathCase{"a route needing a type outside the list is no path", 0, 3, std::vector<std::string>{"R"},
                 SearchDirection::Both, std::nullopt},
        PathCase{"two listed types", 3, 0, std::vector<std::string>{"R", "S"}, SearchDirection::Both,
                 Nodes{3, 2, 1, 0}},
        PathCase{"an isolated node", 0, 7, std::nullopt, SearchDirection::Both, std::nullopt}));

// A long chain, so that the search runs many layers from both ends and meets in the middle.
TEST(BidirectionalPathChain, WalksALongChainEndToEnd) {
  std::string create = "CREATE (n0:N)";
  constexpr int kLength = 301;
  // Each step creates one new node and links it from the one before, so node n5 has index 5 and
  // the edges run from 0 to 300.
  for (int i = 1; i < kLength; ++i)
    create += ", (n" + std::to_string(i) + ":N)<-[:R]-(n" + std::to_string(i - 1) + ")";
  const DirGraph graph = graph_of(create);
  Nodes chain;
  for (int i = 0; i < kLength; ++i) chain.push_back(static_cast<storage::NodeIndex>(i));
  for (const SearchDirection direction : {SearchDirection::Outgoing, SearchDirection::Both}) {
    const auto found = bidirectional_shortest_path(graph_backend(graph), 0, kLength - 1, std::nullopt, direction, {});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, Path(chain));
  }
}

// Under either limit a search must fail, because an empty answer would read as proof that no path
// exists.
TEST(BidirectionalPathLimits, APassedDeadlineOrACancelFailsInsteadOfAnsweringNoPath) {
  const DirGraph graph = graph_of(kRoutes);
  const std::atomic<std::uint8_t> cancel{1};
  for (const RunLimits& limits : {RunLimits{std::chrono::steady_clock::now() - std::chrono::seconds(1), nullptr},
                                  RunLimits{std::nullopt, &cancel}}) {
    EXPECT_FALSE(bidirectional_shortest_path(graph_backend(graph), 0, 3, std::nullopt, SearchDirection::Both, limits));
    // Node 7 has no relationships, so this search could end at once; it still has to report the
    // limit.
    EXPECT_FALSE(bidirectional_shortest_path(graph_backend(graph), 0, 7, std::nullopt, SearchDirection::Both, limits));
  }
}

}  // namespace
}  // namespace tessel::graph::algorithms::testing
