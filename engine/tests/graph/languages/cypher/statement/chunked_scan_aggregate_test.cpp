/*
 * Runs node-scan aggregates over one generated graph, first on a single thread and then on query
 * pools of several widths, and expects equal errors, columns and rows. A second fixture calls the
 * scan region directly with chosen chunk sizes, merges the partial groups and compares them with
 * those of one chunk. Both read the same graph, which is built on first use and handed out as
 * const.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_scan_aggregate_region.hpp"
#include "graph/languages/cypher/executor/operators/fused/node_scan_source.hpp"
#include "graph/parallel/query_pool.hpp"

// The node-scan aggregate over many nodes runs in chunks on the query pool and merges the chunks' groups. Its
// rows must be those of one pass in node order whatever the pool's width: groups in order of their first node,
// counts, exact sums, the first of equally ranked extremes, distinct values, nulls and booleans skipped.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

// More nodes than the chunked road starts from. Names repeat (with nulls), so groups span every chunk; `rank`
// ties under min() and max() between 1 and 1.0; `score` is a float, whose sums depend on the order of addition.
constexpr std::size_t kFunctions = 24'000;

// Draws happen in the order name, lines, rank, score, flag, and a null name or lines skips its
// second draw. Adding or moving a draw therefore shifts the values that follow it.
DirGraph many_functions() {
  Draw draw(48);
  DirGraph graph = DirGraph::new_empty();
  std::vector<std::vector<Value>> rows;
  for (std::size_t i = 0; i < kFunctions; ++i) {
    const Value name = draw.one_in(9) ? Value::null() : Value::string("n" + std::to_string(draw.below(40)));
    // Values run from -20 to 279, so `f.lines < 0` passes some nodes and `f.lines > 1000` passes
    // none.
    const Value lines = draw.one_in(5) ? Value::null() : Value::int64(static_cast<std::int64_t>(draw.below(300)) - 20);
    const Value rank = draw.one_in(2) ? Value::int64(1) : Value::float64(1.0);
    // Most sevenths have no exact binary form, so a different order of addition can show in the
    // last digits of a sum.
    const Value score = Value::float64(static_cast<double>(draw.below(1000)) / 7.0);
    rows.push_back({Value::string("fn:" + std::to_string(i)), name, lines, rank, score,
                    Value::boolean(draw.one_in(2)), Value::string("g" + std::to_string(i % 3))});
  }
  auto added = mutation::add_nodes_batch(
      graph, frame_of({"id", "name", "lines", "rank", "score", "flag", "grp"}, std::move(rows)), "Function", "id",
      "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  return graph;
}

// The static is built once, at the first call. If building throws, it stays uninitialised and the
// next call tries again.
const DirGraph& shared_graph() {
  static const DirGraph graph = many_functions();
  return graph;
}

// The statement's rows with the fusions, run on one thread (`width` none) or in parallel on a pool of `width`.
PlanRun run_with(const DirGraph& graph, std::string_view text, std::optional<std::uint64_t> width) {
  executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.params = &kNoParams;
  ex.functions = &executor::scalar_functions::engine_scalar_functions();
  // The executor keeps a raw pointer to the pool, so the owner is declared at function scope,
  // where it outlasts the pipeline and the conversion to a table.
  std::unique_ptr<parallel::QueryPool> pool;
  if (width) {
    pool = std::make_unique<parallel::QueryPool>(*width);
    ex.parallel = true;
    ex.query_pool = pool.get();
  }
  const Plan plan = plan_of(graph, text, false);
  auto rows = run_clause_pipeline(ex, plan.steps, executor::ResultSet{});
  // A failed run carries no columns or rows, only its error, so two failing runs compare equal
  // when their texts match.
  if (!rows) return {{}, {}, rows.error()};
  const CypherResult table = rows_to_table(ex, std::move(*rows));
  return {table.columns, shown_rows(table), ""};
}

struct ScanCase {
  std::string label;
  std::string text;
  std::string error;  // the failure both roads give; empty when the statement succeeds
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.text; }

class ChunkedScanAggregate : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ChunkedScanAggregate, RowsDoNotDependOnThePoolWidth) {
  const ScanCase& c = GetParam();
  const DirGraph& graph = shared_graph();
  // If the planner stopped fusing a statement, both runs could still agree without ever reaching
  // the chunked scan; this check stops the test first.
  ASSERT_NE(render_steps(plan_of(graph, c.text, false).steps).find("FusedNodeScanAggregate"), std::string::npos);
  const PlanRun one_pass = run_with(graph, c.text, std::nullopt);
  EXPECT_EQ(one_pass.error, c.error);
  // Keeps two empty results from passing as agreement. Even the case where no node passes has a
  // row, since an aggregate without keys gives one for empty input.
  if (c.error.empty()) {
    EXPECT_FALSE(one_pass.rows.empty());
  }
  // Width 1 still sets the parallel flag and supplies a pool, so it is not a repeat of the
  // single-thread run.
  for (const std::uint64_t width : {1u, 3u, 8u}) {
    SCOPED_TRACE("pool width " + std::to_string(width));
    const PlanRun chunked = run_with(graph, c.text, width);
    EXPECT_EQ(chunked.error, one_pass.error);
    EXPECT_EQ(chunked.columns, one_pass.columns);
    EXPECT_EQ(chunked.rows, one_pass.rows);
  }
}

// The statements have no ORDER BY, so comparing rows in sequence also checks the order of the
// groups. In the tied case the shown value tells integer 1 from float 1.0, which reveals which of
// the equal values was kept.
INSTANTIATE_TEST_SUITE_P(
    Statements, ChunkedScanAggregate,
    ::testing::Values(
        ScanCase{"groups", "MATCH (f:Function) RETURN f.name AS name, count(*) AS n, sum(f.lines) AS s, "
                           "avg(f.lines) AS a, min(f.lines) AS lo, max(f.id) AS hi", ""},
        ScanCase{"filtered", "MATCH (f:Function) WHERE f.lines > 100 RETURN f.grp AS g, f.name AS name, "
                             "count(f.lines) AS c, count(DISTINCT f.lines) AS d, count(f) AS e", ""},
        ScanCase{"tied extremes", "MATCH (f:Function) RETURN f.grp AS g, min(f.rank) AS lo, max(f.rank) AS hi", ""},
        ScanCase{"float sums", "MATCH (f:Function) RETURN f.grp AS g, sum(f.score) AS s, avg(f.score) AS a", ""},
        ScanCase{"booleans skipped", "MATCH (f:Function) RETURN f.grp AS g, sum(f.flag) AS s, count(f.flag) AS c", ""},
        ScanCase{"computed arguments", "MATCH (f:Function) RETURN f.grp AS g, sum(f.lines * 2 + 1) AS s, "
                                       "max(size(f.name)) AS m, count(DISTINCT f.lines % 5) AS d, "
                                       "min(toUpper(f.name)) AS u", ""},
        ScanCase{"no keys", "MATCH (f:Function) WHERE f.lines < 0 RETURN count(*) AS n, sum(f.lines) AS s", ""},
        ScanCase{"nothing passes", "MATCH (f:Function) WHERE f.lines > 1000 RETURN count(*) AS n, min(f.id) AS m", ""},
        ScanCase{"evaluation error", "MATCH (f:Function) RETURN f.grp AS g, sum(f.lines / 0) AS s",
                 "Integer division by zero"}),
    [](const ::testing::TestParamInfo<ScanCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so the spaces
      // in labels are replaced.
      std::string name = info.param.label;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

// With a key there is no group until a node passes, unlike the keyless statement above, which
// still returns one row.
TEST(ChunkedScanAggregate, GroupsWithKeysAndNoPassingNodeGiveNoRows) {
  const PlanRun chunked =
      run_with(shared_graph(), "MATCH (f:Function) WHERE f.lines > 1000 RETURN f.name AS k, count(*) AS n", 4);
  EXPECT_EQ(chunked.error, "");
  EXPECT_TRUE(chunked.rows.empty());
}

// The region itself: any chunk size gives the groups of the whole list once merged, and a deadline or cancel
// seen by a chunk is the region's answer.
class ScanRegion : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so the tests can rely on the members
  // being filled.
  void SetUp() override {
    const DirGraph& graph = shared_graph();
    ex_.graph = &graph;
    ex_.params = &kNoParams;
    ex_.functions = &executor::scalar_functions::engine_scalar_functions();
    ex_.parallel = true;
    ex_.query_pool = &pool_;
    plan_ = plan_of(graph, "MATCH (f:Function) RETURN f.name AS name, count(*) AS n, max(f.lines) AS m", false);
    const auto* clause = plan_.steps.front().as<fused::NodeScanAggregate>();
    ASSERT_NE(clause, nullptr);
    // The pattern is reached through a clause that plan_ holds, which is why the plan is a member
    // and not a local.
    node_ = scanned_node_pattern(*clause->match);
    ASSERT_NE(plan_.steps.front().streaming_aggregate, nullptr);
    auto streaming =
        executor::stream::streaming_aggregate_run(*plan_.steps.front().streaming_aggregate, *clause->projection,
                                                 plan_.steps.front().group_limit);
    ASSERT_TRUE(streaming.has_value()) << streaming.error();
    // Holds a pointer to ex_, so a deadline or cancel flag that a test sets later is seen by the
    // region.
    scan_ = ScanAggregateDescription{&ex_, node_, {}, {}, streaming->aggregates};
    // key_items are positions in the projection's items; here they pick out the expression of
    // f.name.
    for (const std::size_t at : streaming->key_items) scan_.keys.push_back(streaming->items[at].expression);
    auto candidates =
        fused_scan_candidates(ex_, *node_, pattern_hints_of(plan_.steps.front().match_hints, 0).conditions_of(0), "test");
    ASSERT_TRUE(candidates.has_value());
    nodes_ = std::move(*candidates);
  }

  // The region state is new for each call, so nothing recorded in one run reaches the next.
  executor::Outcome<ScanPartial> merged(std::size_t chunk_size) {
    parallel::RegionState region;
    auto partials = fused_scan_aggregate_region(nodes_, chunk_size, scan_, region);
    if (!partials) return executor::fail(std::move(partials.error()));
    return merge_scan_partials(std::move(*partials), scan_.aggregates.size());
  }

  // Declared before ex_, which points to it, and so destroyed after it.
  parallel::QueryPool pool_{4};
  executor::CypherExecutor ex_;
  Plan plan_;
  const NodePattern* node_ = nullptr;
  ScanAggregateDescription scan_;
  std::vector<NodeIndex> nodes_;
};

// Accumulators lie in one flat list, group after group: with two aggregates, the second one of
// group 3 is at 3 * 2 + 1 = 7. Index 0 is finished as count(*) and the other as max, matching the
// order in the fixture's statement. Including the first node makes the comparison cover where each
// group began.
std::vector<std::string> group_lines(const ScanPartial& p, std::size_t aggregates) {
  std::vector<std::string> out;
  for (std::size_t g = 0; g < p.group_keys.size(); ++g) {
    std::string line = datatypes::value_debug(std::get<Value>(p.group_keys[g][0].v)) + " first " +
                       std::to_string(p.first_nodes[g]);
    for (std::size_t a = 0; a < aggregates; ++a) {
      auto v = executor::aggregation::accumulator_finish(p.accumulators[g * aggregates + a],
                                                         a == 0 ? executor::aggregation::AggregateKind::CountStar
                                                                : executor::aggregation::AggregateKind::Max);
      line += " " + (v ? datatypes::value_debug(*v) : v.error());
    }
    out.push_back(line);
  }
  return out;
}

TEST_F(ScanRegion, AnyChunkSizeMergesToTheWholeList) {
  auto whole = merged(nodes_.size());
  ASSERT_TRUE(whole.has_value()) << whole.error();
  const std::vector<std::string> want = group_lines(*whole, 2);
  // There can be at most 41 groups, 40 names and null; requiring more than ten keeps the
  // comparison from being trivial.
  ASSERT_GT(want.size(), 10u);
  // The sizes go from one node per chunk to a chunk larger than the list.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, nodes_.size() + 5}) {
    SCOPED_TRACE("chunk size " + std::to_string(chunk));
    auto got = merged(chunk);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(group_lines(*got, 2), want);
  }
}

TEST_F(ScanRegion, ChunkSizeZeroIsAnInternalFault) {
  auto got = merged(0);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "internal error: fused node-scan aggregate chunk size is 0");
}

TEST_F(ScanRegion, DeadlineOrCancelSeenByAChunkIsTheAnswer) {
  ex_.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  auto timed_out = merged(1000);
  ASSERT_FALSE(timed_out.has_value());
  EXPECT_EQ(timed_out.error(), executor::kQueryTimedOutText);

  // The expired deadline is cleared first, or the second run could still answer with the timeout.
  // The flag is already 1 when the region starts.
  ex_.deadline.deadline.reset();
  auto flag = std::make_shared<std::atomic<std::uint8_t>>(1);
  ex_.deadline.cancel_flag = flag;
  auto cancelled = merged(1000);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), executor::kQueryCancelledText);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
