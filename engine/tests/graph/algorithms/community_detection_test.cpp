#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "algorithm_test_support.hpp"
#include "graph/algorithms/community_graph.hpp"
#include "graph/algorithms/leiden.hpp"
#include "graph/algorithms/louvain.hpp"
#include "graph/dir_graph/store_reads.hpp"

// Louvain and Leiden: the working graph they build, the renumbering, the modularity, and the levels they answer
// through CALL.
namespace tessel::graph::algorithms::testing {
namespace {

// "CREATE" of a path of `n` nodes {i: 0} .. {i: n-1} in that order, joined i -> i+1.
std::string path_of(int n) {
  std::string text = "CREATE (n0:N {i: 0})";
  for (int i = 1; i < n; ++i) text += "-[:R]->(n" + std::to_string(i) + ":N {i: " + std::to_string(i) + "})";
  return text;
}

// Nodes 0..5: the triangles 0-1-2 and 3-4-5, joined by 2-3 unless `joined` is false.
std::string two_triangles(bool joined) {
  std::string text =
      "CREATE (a:N {i: 0}), (b:N {i: 1}), (c:N {i: 2}), (d:N {i: 3}), (e:N {i: 4}), (f:N {i: 5}), "
      "(a)-[:R]->(b), (b)-[:R]->(c), (c)-[:R]->(a), (d)-[:R]->(e), (e)-[:R]->(f), (f)-[:R]->(d)";
  return joined ? text + ", (c)-[:R]->(d)" : text;
}

// One "i | community" line per community in `ids`, or "i | community | level" per level when several are given.
std::vector<std::string> rows_of(const std::vector<std::vector<int>>& levels, bool with_level) {
  std::vector<std::string> rows;
  for (std::size_t level = 0; level < levels.size(); ++level) {
    for (std::size_t i = 0; i < levels[level].size(); ++i) {
      std::string line = I(static_cast<std::int64_t>(i)) + " | " + I(levels[level][i]);
      if (with_level) line += " | " + I(static_cast<std::int64_t>(level));
      rows.push_back(line);
    }
  }
  return rows;
}

struct CommunityCase {
  std::string label;
  std::string graph;
  std::string options;  // the map passed to the procedure
  bool with_level = false;
  std::vector<std::vector<int>> levels;  // by node i, the finest level first; only the final one without levels
};

void PrintTo(const CommunityCase& c, std::ostream* out) { *out << c.label; }

const std::vector<CommunityCase> kCommunityCases = {
    // On the path (m = 9), grouping the pairs as 4 + 2 + 4 nodes reaches Q = 7/9 - (49 + 16 + 49)/324 = 0.426,
    // above 6 + 4 nodes (0.364) and above the five pairs (0.352); no merge of the three raises it further.
    {"a path of ten pairs neighbours, then groups the pairs in three", path_of(10), "{}", true,
     {{0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, {0, 0, 0, 0, 1, 1, 2, 2, 2, 2}}},
    {"without the level column only the final level comes back", path_of(10), "{}", false,
     {{0, 0, 0, 0, 1, 1, 2, 2, 2, 2}}},
    {"two joined triangles: one level, one community each", two_triangles(true), "{}", true,
     {{0, 0, 0, 1, 1, 1}}},
    {"without connections every node stays alone in one level", "UNWIND range(0, 3) AS i CREATE (:N {i: i})", "{}",
     true, {{0, 1, 2, 3}}},
    {"resolution zero merges every connected group", path_of(10) + ", (:N {i: 10})-[:R]->(:N {i: 11})",
     "{resolution: 0}", false, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}}},
    {"an integer resolution is read as a number", two_triangles(false), "{resolution: 1}", false,
     {{0, 0, 0, 1, 1, 1}}},
    {"a relationship type outside the list joins nothing", two_triangles(true), "{relationship: 'S'}", false,
     {{0, 1, 2, 3, 4, 5}}},
};

class Communities : public ::testing::TestWithParam<CommunityCase> {};

TEST_P(Communities, LouvainAndLeidenAnswerTheLevels) {
  const CommunityCase& c = GetParam();
  const DirGraph graph = graph_of(c.graph);
  const std::string yield = c.with_level ? "YIELD node, community, level RETURN node.i, community, level"
                                         : "YIELD node, community RETURN node.i, community";
  for (const char* procedure : {"louvain", "leiden", "louvain_communities", "leiden_communities"})
    EXPECT_EQ(answer(graph, "CALL " + std::string(procedure) + "(" + c.options + ") " + yield),
              rows_of(c.levels, c.with_level))
        << procedure;
}

INSTANTIATE_TEST_SUITE_P(Statements, Communities, ::testing::ValuesIn(kCommunityCases),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(Communities, TheScopeLeavesOutNodesAndTheirEdges) {
  // The B node would join the first triangle; outside the node type it is absent and so is its edge.
  const DirGraph graph = graph_of(two_triangles(false) + ", (:B {i: 6})-[:R]->(a)");
  for (const char* procedure : {"louvain", "leiden"}) {
    EXPECT_EQ(answer(graph, "CALL " + std::string(procedure) + "({node_type: 'N'}) YIELD node, community "
                            "RETURN node.i, community"),
              rows_of({{0, 0, 0, 1, 1, 1}}, false))
        << procedure;
    // The B node is in this scope but its one edge is not, so it stays alone.
    EXPECT_EQ(answer(graph, "CALL " + std::string(procedure) + "({where: 'n.i >= 3'}) YIELD node, community "
                            "RETURN node.i, community"),
              std::vector<std::string>(
                  {I(3) + " | " + I(0), I(4) + " | " + I(0), I(5) + " | " + I(0), I(6) + " | " + I(1)}))
        << procedure;
  }
}

TEST(Communities, AWeightThatIsNotANumberWeighsOne) {
  // Heavy weights on the bridges pull each bridge's ends together; text weights leave the plain answer.
  const std::string numbers = two_triangles(false) + ", (c)-[:R {w: 50}]->(d), (a)-[:R {w: 50.0}]->(f)";
  const std::string texts = two_triangles(false) + ", (c)-[:R {w: 'heavy'}]->(d), (a)-[:R {w: true}]->(f)";
  const std::string plain = two_triangles(false) + ", (c)-[:R]->(d), (a)-[:R]->(f)";
  const std::string query = "CALL louvain({weight_property: 'w'}) YIELD node, community RETURN node.i, community";
  const auto unweighted = answer(graph_of(plain), "CALL louvain() YIELD node, community RETURN node.i, community");
  EXPECT_EQ(answer(graph_of(texts), query), unweighted);
  EXPECT_NE(answer(graph_of(numbers), query), unweighted);
}

TEST(CommunityGraph, RenumbersLabelsInOrderOfFirstAppearance) {
  const Renumbered renumbered = renumber_communities({7, 7, 3, 9, 3});
  EXPECT_EQ(renumbered.ids, (Partition{0, 0, 1, 2, 1}));
  EXPECT_EQ(renumbered.count, 3u);
}

struct Entry {
  std::uint32_t node;
  double weight;
  bool operator==(const Entry&) const = default;
};

std::vector<std::vector<Entry>> entries_of(const CommunityGraph& graph) {
  std::vector<std::vector<Entry>> out;
  for (const auto& list : graph.adjacency) {
    auto& copy = out.emplace_back();
    for (const WeightedNeighbour& e : list) copy.push_back({e.node, e.weight});
  }
  return out;
}

TEST(CommunityGraph, MergesParallelEdgesOfBothDirectionsAndDoublesSelfLoops) {
  const DirGraph graph = graph_of(
      "CREATE (a:N), (b:N), (c:N), (a)-[:R {w: 2}]->(b), (b)-[:R {w: 3}]->(a), (c)-[:R {w: 1.5}]->(c), "
      "(a)-[:S {w: 100}]->(c)");
  const AlgorithmScope scope{std::nullopt, std::vector<std::string>{"R"}, {}};
  const auto working = build_community_graph(graph_backend(graph), scope, std::string("w"));
  ASSERT_TRUE(working.has_value());
  EXPECT_EQ(entries_of(working->graph),
            (std::vector<std::vector<Entry>>{{{1, 5.0}}, {{0, 5.0}}, {{2, 3.0}}}));
  EXPECT_EQ(working->graph.total_weight, 6.5);
}

TEST(CommunityGraph, ModularityOfTwoTrianglesAsTwoCommunitiesIsOneHalf) {
  const DirGraph graph = graph_of(two_triangles(false));
  const auto working = build_community_graph(graph_backend(graph), AlgorithmScope{}, std::nullopt);
  ASSERT_TRUE(working.has_value());
  EXPECT_DOUBLE_EQ(modularity(working->graph, {0, 0, 0, 1, 1, 1}), 0.5);
  EXPECT_DOUBLE_EQ(modularity(working->graph, {0, 0, 0, 0, 0, 0}), 0.0);
  const auto result = louvain_communities(graph_backend(graph), AlgorithmScope{}, {});
  ASSERT_TRUE(result.has_value());
  EXPECT_DOUBLE_EQ(result->modularity, 0.5);
  EXPECT_EQ(result->num_communities, 2u);
}

TEST(CommunityGraph, AggregationKeepsEachCommunitysStrengthAndTheTotalWeight) {
  const DirGraph graph = graph_of(two_triangles(true) + ", (a)-[:R]->(a)");
  const auto working = build_community_graph(graph_backend(graph), AlgorithmScope{}, std::nullopt);
  ASSERT_TRUE(working.has_value());
  const CommunityGraph next = aggregate_communities(working->graph, {0, 0, 0, 1, 1, 1}, 2);
  // Community 0: three internal edges and a loop (2 x 3 + 2), and the bridge; community 1: three edges.
  EXPECT_EQ(entries_of(next), (std::vector<std::vector<Entry>>{{{0, 8.0}, {1, 1.0}}, {{0, 1.0}, {1, 6.0}}}));
  EXPECT_EQ(next.total_weight, working->graph.total_weight);
}

TEST(Leiden, RefinementSplitsACommunityIntoItsConnectedPieces) {
  // Nodes 0-1 and 3-4 are joined, 2 is alone; with all five in one community there are three pieces.
  CommunityGraph graph;
  graph.adjacency = {{{1, 1.0}}, {{0, 1.0}}, {}, {{4, 1.0}}, {{3, 1.0}}};
  graph.total_weight = 2.0;
  const Renumbered pieces = refine_into_pieces(graph, {0, 0, 0, 0, 0});
  EXPECT_EQ(pieces.ids, (Partition{0, 0, 1, 2, 2}));
  EXPECT_EQ(pieces.count, 3u);
  // A community boundary cuts a connection too.
  EXPECT_EQ(refine_into_pieces(graph, {0, 1, 0, 0, 0}).ids, (Partition{0, 1, 2, 3, 3}));
}

}  // namespace
}  // namespace tessel::graph::algorithms::testing
