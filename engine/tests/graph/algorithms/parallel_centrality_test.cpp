/*
 * Runs three centralities over seeded random graphs and varies only the work count from which the
 * scope lets them go parallel, so a difference between answers comes from the mode. Each
 * centrality is wrapped in one callable signature, which lets the same test bodies serve them all;
 * scores are then matched by node or, where order matters, entry by entry. Further tests send
 * expired and live limits through the same scope, and the last group compares a CALL statement
 * with the direct call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../dir_graph/graph_builder.hpp"
#include "graph/algorithms/pagerank.hpp"
#include "graph/algorithms/path_centrality.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/parallel/query_pool.hpp"

// PageRank, betweenness and closeness spread over the workers from 4,096 nodes (sources for closeness); the
// parallel answer is the sequential one up to rounding, the same on every run, and a statement stopped by its
// limits gives no partial answer in either mode.
namespace tessel::graph::algorithms::testing {
namespace {

using dir_graph::DirGraph;

// No node count here reaches this threshold, so a scope carrying it keeps the pass sequential.
constexpr std::size_t kAlwaysSequential = std::numeric_limits<std::size_t>::max();

// n nodes and 3n connections between seeded random endpoints (self-loops and parallel connections included),
// so that the searches reach large, uneven parts of the graph.
DirGraph random_graph(std::size_t n, std::uint64_t seed) {
  // The edges below name their ends by index 0 to n - 1, so all nodes have to be in the empty
  // graph first.
  DirGraph graph = DirGraph::new_empty();
  for (std::size_t i = 0; i < n; ++i)
    dir_graph::testing::add_node(graph, "N", datatypes::Value::int64(static_cast<std::int64_t>(i)),
                                 datatypes::Value::string("n" + std::to_string(i)));
  // The standard fixes the output of mt19937_64 for a given seed, and the plain modulo avoids the
  // library distributions, whose results may differ between implementations. The same n and seed
  // therefore rebuild the same graph, as long as the source is drawn before the target.
  std::mt19937_64 random(seed);
  for (std::size_t e = 0; e < 3 * n; ++e) {
    const auto source = static_cast<storage::NodeIndex>(random() % n);
    const auto target = static_cast<storage::NodeIndex>(random() % n);
    dir_graph::testing::add_edge(graph, source, target, "R");
  }
  return graph;
}

using Scores = std::map<storage::NodeIndex, double>;
using Centrality = std::function<AlgorithmResult<std::vector<ScoredNode>>(const DirGraph&, const AlgorithmScope&)>;

// A failed result is recorded as a test failure and comes back as an empty map instead of being
// dereferenced; callers notice it through their size checks. Keying by node drops the list order,
// so runs that rank nearly equal scores differently can still be compared.
Scores by_node(const AlgorithmResult<std::vector<ScoredNode>>& result) {
  EXPECT_TRUE(result.has_value()) << result.error();
  Scores scores;
  if (result)
    for (const ScoredNode& s : *result) scores[s.node] = s.score;
  return scores;
}

// With 1 the graphs here go parallel, with kParallelWorkCount the regular threshold decides, and
// with kAlwaysSequential they stay sequential. The two empty optionals restrict neither node types
// nor relationship types.
AlgorithmScope scope_from(std::size_t parallel_from, RunLimits limits = {}) {
  return AlgorithmScope{std::nullopt, std::nullopt, limits, nullptr, parallel_from};
}

// A centrality and the node count of the random graph it runs on.
struct ModeCase {
  std::string label;
  std::size_t nodes;
  Centrality run;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.label; }

Centrality pagerank() {
  return [](const DirGraph& g, const AlgorithmScope& s) { return compute_pagerank(graph_backend(g), s, {}); };
}
// The sample size is captured by value because the returned callable outlives this call.
Centrality betweenness(std::optional<std::uint64_t> sample) {
  return [sample](const DirGraph& g, const AlgorithmScope& s) {
    return compute_betweenness(graph_backend(g), s, {true, sample});
  };
}
Centrality closeness(std::optional<std::uint64_t> sample) {
  return [sample](const DirGraph& g, const AlgorithmScope& s) {
    return compute_closeness(graph_backend(g), s, {true, sample});
  };
}

// The sizes 4095 and 4100 lie on either side of 4,096, so under kParallelWorkCount the smaller
// graph stays sequential and the larger goes parallel. The closeness sample of 4096 sources sits
// exactly on the threshold.
const std::vector<ModeCase> kModeCases = {
    {"pagerank_4095", 4095, pagerank()},
    {"pagerank_4100", 4100, pagerank()},
    {"betweenness_sampled_4095", 4095, betweenness(64)},
    {"betweenness_sampled_4100", 4100, betweenness(64)},
    {"betweenness_wide_sample_4100", 4100, betweenness(700)},
    {"betweenness_one_source_4100", 4100, betweenness(1)},
    {"closeness_4095", 4095, closeness(std::nullopt)},
    {"closeness_4100", 4100, closeness(std::nullopt)},
    {"closeness_sampled_4100", 4100, closeness(4096)},
};

class CentralityModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CentralityModes, ParallelAnswersMatchTheSequentialOnesAndRepeat) {
  const DirGraph graph = random_graph(GetParam().nodes, 0x5eed + GetParam().nodes);
  const Centrality& run = GetParam().run;
  const Scores sequential = by_node(run(graph, scope_from(kAlwaysSequential)));
  const Scores chosen = by_node(run(graph, scope_from(kParallelWorkCount)));
  const Scores parallel = by_node(run(graph, scope_from(1)));
  // An empty map would let the loop below pass without comparing anything.
  ASSERT_FALSE(sequential.empty());
  // Equal sizes, together with the lookup of each sequential node, show that the runs scored the
  // same set of nodes.
  ASSERT_EQ(parallel.size(), sequential.size());
  ASSERT_EQ(chosen.size(), sequential.size());
  double largest = 0.0;
  for (const auto& [node, score] : sequential) {
    ASSERT_TRUE(parallel.contains(node)) << node;
    // The tolerance is absolute up to a score of 1 and relative above it: a score of 2000 may
    // differ by 2e-6.
    EXPECT_NEAR(parallel.at(node), score, 1e-9 * std::max(1.0, std::abs(score))) << node;
    EXPECT_NEAR(chosen.at(node), score, 1e-9 * std::max(1.0, std::abs(score))) << node;
    largest = std::max(largest, score);
  }
  // A fixture whose scores are all zero would compare equal whatever the passes summed.
  EXPECT_GT(largest, 0.0);
  // Two parallel runs must agree exactly, with no tolerance, so a sum that depended on thread
  // timing could fail here.
  EXPECT_EQ(by_node(run(graph, scope_from(1))), parallel);
}

// The labels become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Centralities, CentralityModes, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return info.param.label; });

// Closeness scores every source on its own and PageRank sums in fixed blocks, so their parallel lists are the
// sequential lists entry for entry, order included.
TEST(CentralityModes, ParallelPageRankAndClosenessListsEqualTheSequentialLists) {
  const DirGraph graph = random_graph(4100, 7);
  for (const Centrality& run : {pagerank(), closeness(std::nullopt)}) {
    const auto sequential = run(graph, scope_from(kAlwaysSequential));
    const auto parallel = run(graph, scope_from(1));
    ASSERT_TRUE(sequential && parallel);
    ASSERT_EQ(parallel->size(), sequential->size());
    for (std::size_t i = 0; i < sequential->size(); ++i) {
      EXPECT_EQ((*parallel)[i].node, (*sequential)[i].node) << i;
      // Compared with plain equality on purpose: even a rounding difference counts as a failure.
      EXPECT_EQ((*parallel)[i].score, (*sequential)[i].score) << i;
    }
  }
}

struct StopCase {
  std::string label;
  Centrality run;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.label; }

const std::vector<StopCase> kStopCases = {
    {"pagerank", pagerank()},
    {"betweenness", betweenness(64)},
    {"closeness", closeness(std::nullopt)},
};

class ParallelLimits : public ::testing::TestWithParam<StopCase> {
 protected:
  // Built on first use and then shared read-only by the tests of this suite. With 4100 nodes it is
  // large enough for kParallelWorkCount to choose the parallel pass.
  static const DirGraph& graph() {
    static const DirGraph g = random_graph(4100, 11);
    return g;
  }
};

// The cancel pointer is null, so the deadline alone can stop the run.
TEST_P(ParallelLimits, APassedDeadlineGivesTheTimeoutTextAndNoScores) {
  const RunLimits limits{std::chrono::steady_clock::now() - std::chrono::seconds(1), nullptr};
  const auto result = GetParam().run(graph(), scope_from(kParallelWorkCount, limits));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kProcedureTimeoutText);
}

// Here the flag alone can stop the run. The limits keep only its address, so it has to outlive the
// call.
TEST_P(ParallelLimits, ASetCancelFlagGivesTheTimeoutTextAndNoScores) {
  const std::atomic<std::uint8_t> cancel{1};
  const auto result = GetParam().run(graph(), scope_from(kParallelWorkCount, RunLimits{std::nullopt, &cancel}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kProcedureTimeoutText);
}

// Both limits are present but not reached, which shows that carrying them does not itself end a
// pass.
TEST_P(ParallelLimits, AFutureDeadlineAndAClearFlagLetTheParallelPassFinish) {
  const std::atomic<std::uint8_t> cancel{0};
  const RunLimits limits{std::chrono::steady_clock::now() + std::chrono::hours(1), &cancel};
  const auto result = GetParam().run(graph(), scope_from(kParallelWorkCount, limits));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_FALSE(result->empty());
}

INSTANTIATE_TEST_SUITE_P(Centralities, ParallelLimits, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return info.param.label; });

// Through a statement the passes run on the engine's query pool and answer what the calling thread does.
struct StatementCase {
  std::string call;
  Centrality run;
};

void PrintTo(const StatementCase& c, std::ostream* out) { *out << c.call; }

class OnTheQueryPool : public ::testing::TestWithParam<StatementCase> {};

TEST_P(OnTheQueryPool, AStatementAnswersTheSequentialScores) {
  const DirGraph graph = random_graph(4100, 13);
  // The options hold a plain pointer to the pool, so the pool must stay alive until the statement
  // has finished.
  parallel::QueryPool pool(2);
  languages::cypher::statement::ExecuteOptions options;
  options.engine.query_pool = &pool;
  const auto result = languages::cypher::statement::execute_read(
      graph, "CALL " + GetParam().call + " YIELD node, score RETURN id(node), score", options);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The reference scores come from the direct call, which bypasses the statement and the pool.
  const Scores sequential = by_node(GetParam().run(graph, scope_from(kAlwaysSequential)));
  ASSERT_EQ(result->rows.size(), sequential.size());
  for (const auto& row : result->rows) {
    const auto node = static_cast<storage::NodeIndex>(row[0].as_int64());
    ASSERT_TRUE(sequential.contains(node)) << node;
    EXPECT_NEAR(row[1].as_float64(), sequential.at(node), 1e-9);
  }
}

// The sample size in the call text must match the one given to the direct function, or the two
// would score different samples. The test name is the text before the first parenthesis, such as
// "betweenness".
INSTANTIATE_TEST_SUITE_P(Centralities, OnTheQueryPool,
                         ::testing::Values(StatementCase{"pagerank({})", pagerank()},
                                           StatementCase{"betweenness({sample_size: 64})", betweenness(64)},
                                           StatementCase{"closeness({})", closeness(std::nullopt)}),
                         [](const auto& info) { return info.param.call.substr(0, info.param.call.find('(')); });

}  // namespace
}  // namespace tessel::graph::algorithms::testing
