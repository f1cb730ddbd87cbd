/*
 * Runs a table of graph algorithms under different limits and checks whether each one stops or
 * completes. Their result types differ, so every row wraps its call in one common signature and
 * reduces the answer to a string. The fixture supplies a small graph, and three parameterised
 * tests run each row with a passed deadline, with a set cancel flag and with limits that are not
 * reached. The exact timeout text is pinned separately, and the hop search has its own test
 * because its answer also has to tell "no path" from "stopped".
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "algorithm_test_support.hpp"
#include "graph/algorithms/clustering_coefficient.hpp"
#include "graph/algorithms/eccentricity.hpp"
#include "graph/algorithms/label_propagation.hpp"
#include "graph/algorithms/leiden.hpp"
#include "graph/algorithms/louvain.hpp"
#include "graph/algorithms/pagerank.hpp"
#include "graph/algorithms/path_centrality.hpp"
#include "graph/algorithms/shortest_path_hops.hpp"
#include "graph/dir_graph/store_reads.hpp"

// Every algorithm stops with the one timeout text when the statement's deadline has passed or its cancel flag
// is set, and gives no partial result.
namespace tessel::graph::algorithms::testing {
namespace {

// The error an algorithm answered with, or "<ran>".
using Run = std::function<std::string(const DirGraph&, const RunLimits&)>;

// Being a template over the result type, this lets scores, communities and counts share one
// comparison. The value itself is dropped: the tests ask only whether the run finished or which
// error it gave.
template <typename T>
std::string outcome(const AlgorithmResult<T>& result) {
  return result ? std::string("<ran>") : std::string(result.error());
}

struct LimitCase {
  // Becomes part of the GoogleTest name, so it must be unique in the table and use only letters,
  // digits and underscores.
  std::string label;
  Run run;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.label; }

// Both optional fields stay unset, so a row passes on nothing but the limits of the test.
AlgorithmScope whole(const RunLimits& limits) { return AlgorithmScope{std::nullopt, std::nullopt, limits}; }
StructuralScope structural(const RunLimits& limits) { return StructuralScope{std::nullopt, std::nullopt, limits}; }

// Adding a row is enough to put an algorithm under all three tests; the present ten rows give
// thirty. The first six go through graph_backend and an AlgorithmScope, while the last four take
// the graph itself with a StructuralScope.
const std::vector<LimitCase> kAlgorithms = {
    {"pagerank",
     [](const DirGraph& g, const RunLimits& l) { return outcome(compute_pagerank(graph_backend(g), whole(l), {})); }},
    {"betweenness",
     [](const DirGraph& g, const RunLimits& l) { return outcome(compute_betweenness(graph_backend(g), whole(l), {})); }},
    {"closeness",
     [](const DirGraph& g, const RunLimits& l) { return outcome(compute_closeness(graph_backend(g), whole(l), {})); }},
    {"label_propagation",
     [](const DirGraph& g, const RunLimits& l) {
       return outcome(label_propagation_communities(graph_backend(g), whole(l), 100));
     }},
    {"louvain",
     [](const DirGraph& g, const RunLimits& l) { return outcome(louvain_communities(graph_backend(g), whole(l), {})); }},
    {"leiden",
     [](const DirGraph& g, const RunLimits& l) { return outcome(leiden_communities(graph_backend(g), whole(l), {})); }},
    {"coefficients",
     [](const DirGraph& g, const RunLimits& l) { return outcome(local_clustering_coefficients(g, structural(l))); }},
    {"triangles", [](const DirGraph& g, const RunLimits& l) { return outcome(count_triangles(g, structural(l))); }},
    {"eccentricity",
     [](const DirGraph& g, const RunLimits& l) { return outcome(all_pairs_eccentricity(g, structural(l))); }},
    {"diameter", [](const DirGraph& g, const RunLimits& l) { return outcome(graph_diameter(g, structural(l))); }},
};

class Limits : public ::testing::TestWithParam<LimitCase> {
 protected:
  // The nodes a, b and c form a directed triangle, and a fourth node hangs off c, which makes four
  // nodes and four relationships. GoogleTest creates the fixture anew for each test, so the graph
  // is built again every time.
  const DirGraph graph_ = graph_of("CREATE (a:N)-[:R]->(b:N)-[:R]->(c:N)-[:R]->(a), (c)-[:R]->(:N)");
};

TEST_P(Limits, APassedDeadlineFailsWithTheTimeoutText) {
  // The deadline lies one second in the past when the call starts. A graph this small could finish
  // before any deadline still to come, so this makes the outcome independent of machine speed.
  const RunLimits limits{std::chrono::steady_clock::now() - std::chrono::seconds(1), nullptr};
  EXPECT_EQ(GetParam().run(graph_, limits), kProcedureTimeoutText);
}

TEST_P(Limits, ACancelledStatementFailsWithTheSameText) {
  // No deadline is set here, so the flag alone must cause the stop. The atomic is declared before
  // the call and outlives it, since the limits hold only its address.
  const std::atomic<std::uint8_t> cancel{1};
  EXPECT_EQ(GetParam().run(graph_, RunLimits{std::nullopt, &cancel}), kProcedureTimeoutText);
}

// Both limits are present but neither has been reached. This catches an algorithm that stops
// merely because a limit exists, and the hour leaves ample room for a slow machine.
TEST_P(Limits, AFutureDeadlineAndAClearFlagLetItRun) {
  const std::atomic<std::uint8_t> cancel{0};
  const RunLimits limits{std::chrono::steady_clock::now() + std::chrono::hours(1), &cancel};
  EXPECT_EQ(GetParam().run(graph_, limits), "<ran>");
}

INSTANTIATE_TEST_SUITE_P(Algorithms, Limits, ::testing::ValuesIn(kAlgorithms),
                         [](const auto& info) { return info.param.label; });

// The text front ends recognise and agents read: a change of it is a change of what users are told.
TEST(Limits, TheTimeoutTextIsTheDocumentedOne) {
  EXPECT_EQ(kProcedureTimeoutText,
            "CALL procedure timed out. To extend the deadline, pass timeout_ms=N in the MCP cypher_query tool or "
            "--timeout SECONDS on the command line; timeout_ms=0 means no deadline. Scope to a subgraph with "
            "{node_type: '...', where: '...'} to run on fewer nodes.");
}

// A search stopped by the statement's limits fails; it never answers "no path" for a path it did not finish.
TEST(ShortestPathHops, StopsWithAnErrorAtAPassedDeadlineOrOnCancellation) {
  const DirGraph graph = graph_of("CREATE (:N {i: 0})-[:R]->(:N {i: 1})-[:R]->(:N {i: 2})");
  // The flags follow the convention of the tests above: 1 asks the search to stop and 0 lets it
  // run.
  const std::atomic<std::uint8_t> cancelled{1};
  const std::atomic<std::uint8_t> clear{0};
  const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const auto future = std::chrono::steady_clock::now() + std::chrono::hours(1);
  // A real path of two hops exists between these nodes, so an answer of "no path" would be false.
  // An empty outer result means the search failed.
  EXPECT_FALSE(shortest_path_hops(graph_backend(graph), 0, 2, RunLimits{past, nullptr}).has_value());
  EXPECT_FALSE(shortest_path_hops(graph_backend(graph), 0, 2, RunLimits{std::nullopt, &cancelled}).has_value());
  // The search runs from 2 to 0, against the direction of both relationships, and still finds two
  // hops, so direction does not restrict it.
  const auto found = shortest_path_hops(graph_backend(graph), 2, 0, RunLimits{future, &clear});
  ASSERT_TRUE(found.has_value());
  // The outer result says that the search finished, and the optional inside it says whether a path
  // was found.
  EXPECT_EQ(*found, std::optional<std::uint64_t>(2));
}

}  // namespace
}  // namespace tessel::graph::algorithms::testing
