/*
 * Checks that a node scan keeps the same nodes in the same order whichever way it runs: on one
 * thread, on the thread pool, over a fork of shared storage or inside a whole statement. Nearly
 * all tests read one graph of 30,000 items that is built once; the fork test writes to a copy of
 * it. A direct scan goes from executor to matcher to resolved properties to candidate test, and
 * later steps point at earlier ones, so each is kept in a local. The last tests check the error
 * text and the stopping point once a deadline or cancel flag is set.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/languages/cypher/pattern/candidate_filter.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/plan/match_hints.hpp"
#include "datatypes/value_text.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/parallel/chunked_region.hpp"
#include "graph/parallel/region_state.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/fork_fold.hpp"
#include "item_graph_fixture.hpp"

namespace tessel::graph::languages::cypher::pattern::testing {
namespace {

using cypher::testing::case_name;

// Large enough to lie above both pool thresholds tested below, 20,000 and 5,000 candidates. The
// kept counts in the identity cases and the removed item numbers in the fork test are worked out
// from this number, so changing it means working them out again.
constexpr std::size_t kItems = 30'000;

// `kItems` Item nodes: id "n<i>", lines i % 7, kind "k<i % 5>", loaded through the node batch road.
dir_graph::SharedGraph many_items() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  std::vector<std::vector<Value>> rows;
  rows.reserve(kItems);
  for (std::size_t i = 0; i < kItems; ++i) {
    rows.push_back({Value::string("n" + std::to_string(i)), Value::string("item" + std::to_string(i)),
                    Value::int64(static_cast<std::int64_t>(i % 7)), Value::string("k" + std::to_string(i % 5))});
  }
  auto frame = datatypes::DataFrame::from_rows({"id", "name", "lines", "kind"}, std::move(rows));
  // Thrown and not asserted, because GoogleTest's fatal ASSERT macros can only be used in
  // functions that return void.
  if (!frame) throw std::runtime_error(frame.error());
  auto added = mutation::add_nodes_batch(graph, std::move(*frame), "Item", "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  return graph_handle;
}

// Lends the suites below one graph and its Item nodes in list order. Both are function-local
// statics, so the nodes are loaded on first use and once per process, not once per case. They are
// handed out as const; a test that has to write takes a copy first.
class ManyItems {
 protected:
  static const DirGraph& graph() {
    static const dir_graph::SharedGraph built = many_items();
    return *built;
  }
  static const std::vector<NodeIndex>& all() {
    static const std::vector<NodeIndex> nodes = nodes_of(graph(), "Item");
    return nodes;
  }
};

// The executor takes only the addresses of the graph and the parameters, so both must outlive it.
// The deadline keeps its default here; the stop tests set it afterwards.
executor::CypherExecutor executor_over(const DirGraph& graph, const param::QueryParams* params = nullptr) {
  executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.params = params;
  return ex;
}

// Keeps the address of `ex`, so the executor must live at least as long as the matcher. `parallel`
// is only a permission: scan_goes_parallel still weighs the number of candidates and the kind of
// conditions.
PatternMatcher matcher_over(const executor::CypherExecutor& ex, bool parallel) {
  PatternMatcher m;
  m.ex = &ex;
  m.parallel_scans = parallel;
  return m;
}

// Turns a property map, plus any conditions moved in from a WHERE, into the form a candidate test
// points at. An error becomes an exception, which GoogleTest reports as a failure of the running
// case.
ResolvedProperties resolved(const PatternMatcher& m, PropertyMatchers properties,
                            std::span<const PlacedCondition> moved = {}) {
  auto r = resolve_properties(m, properties, moved);
  if (!r) throw std::runtime_error(r.error());
  return std::move(*r);
}

// ---- when a scan goes to the pool ----

enum class Map { none, compiled, uncompiled };

// `candidates` is how many nodes are taken from the front of the list, `permission` is what the
// matcher is allowed, and `parallel` is the decision expected from the two together with the kind
// of map.
struct ThresholdCase {
  std::string label;
  std::size_t candidates;
  Map map;
  bool permission;
  bool parallel;
};

// GoogleTest finds PrintTo by argument-dependent lookup when it prints a parameter, so a failure
// shows the label and not the bytes of the struct.
void PrintTo(const ThresholdCase& c, std::ostream* out) { *out << c.label; }

class ScanThreshold : public ::testing::TestWithParam<ThresholdCase>, protected ManyItems {};

TEST_P(ScanThreshold, GoesParallelOnlyFromItsSize) {
  const ThresholdCase& c = GetParam();
  const auto ex = executor_over(graph());
  const PatternMatcher m = matcher_over(ex, c.permission);
  NodePattern pattern;
  PropertyMatchers map;
  // A condition on `lines` compiles to a column test, while one on `type` does not. The table
  // below expects the second kind on the pool from 5,000 candidates already, the first only from
  // 20,000.
  if (c.map == Map::compiled) map.emplace("lines", Eq(Value::int64(3)));
  if (c.map == Map::uncompiled) map.emplace("type", Eq(Value::string("Item")));
  const ResolvedProperties props = resolved(m, map);
  const CandidateTest test{&pattern, false, c.map == Map::none ? nullptr : &props};
  // A view of the first `c.candidates` nodes, without a copy. The number must not exceed kItems,
  // the length of the list.
  const std::span<const NodeIndex> candidates(all().data(), c.candidates);
  EXPECT_EQ(scan_goes_parallel(m, candidates, test), c.parallel);
}

// Each threshold is tried one below and exactly on it, which pins it as inclusive: 19,999 stays
// and 20,000 goes, 4,999 stays and 5,000 goes. The last two rows show that size does not help
// without permission and that an empty list stays on one thread.
const std::vector<ThresholdCase> kThresholds = {
    {"no map 19999 stays", 19'999, Map::none, true, false},
    {"no map 20000 goes", 20'000, Map::none, true, true},
    {"compiled map 19999 stays", 19'999, Map::compiled, true, false},
    {"compiled map 20000 goes", 20'000, Map::compiled, true, true},
    {"uncompiled map 4999 stays", 4'999, Map::uncompiled, true, false},
    {"uncompiled map 5000 goes", 5'000, Map::uncompiled, true, true},
    {"without permission", 30'000, Map::none, false, false},
    {"empty list", 0, Map::uncompiled, true, false},
};

// The label becomes part of the test's name, and GoogleTest needs those names to be unique within
// a suite, so two cases must not share a label.
INSTANTIATE_TEST_SUITE_P(Cases, ScanThreshold, ::testing::ValuesIn(kThresholds),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- the same rows in the same order ----

struct IdentityCase {
  std::string label;
  PropertyMatchers map;
  // Conditions a WHERE would move into the node, on one property.
  std::optional<std::pair<std::string, ElementCondition>> moved;
  bool reversed;  // candidates in descending node order: the answer must keep that order
  // How many nodes the conditions must leave. It is a check apart from the comparison of the two
  // runs, which would still agree if both were wrong in the same way.
  std::size_t kept;
};

void PrintTo(const IdentityCase& c, std::ostream* out) { *out << c.label; }

class ParallelScanIdentity : public ::testing::TestWithParam<IdentityCase>, protected ManyItems {};

TEST_P(ParallelScanIdentity, KeepsTheSequentialAnswerAndOrder) {
  const IdentityCase& c = GetParam();
  const auto ex = executor_over(graph());
  NodePattern pattern;
  // A copy, since the list behind all() is shared with other tests and this one may be reversed.
  std::vector<NodeIndex> candidates = all();
  if (c.reversed) std::reverse(candidates.begin(), candidates.end());
  const auto run = [&](bool parallel) {
    const PatternMatcher m = matcher_over(ex, parallel);
    std::vector<PlacedCondition> moved;
    if (c.moved) moved.push_back(PlacedCondition{PatternElementPlace{}, c.moved->first, c.moved->second});
    const ResolvedProperties props = resolved(m, c.map, moved);
    const CandidateTest test{&pattern, false, &props};
    // Without this check a scan that stayed on one thread would be compared with another of its
    // kind, and the test would pass without touching the pool.
    EXPECT_EQ(scan_goes_parallel(m, candidates, test), parallel);
    auto out = filter_candidate_nodes(m, candidates, test);
    if (!out) throw std::runtime_error(out.error());
    return *out;
  };
  const std::vector<NodeIndex> sequential = run(false);
  EXPECT_EQ(sequential.size(), c.kept);
  // Vector equality covers the order too, so chunks joined out of turn fail here even when the
  // right nodes were kept.
  EXPECT_EQ(run(true), sequential);
}

// Lines i % 7 leave 4,286 items with lines 0 or 3 and 25,714 above 0; kinds i % 5 leave 6,000 of each. The
// serial scan's row rejection refuses from rows in order and switches itself off where it refuses few: a
// comparison most items pass and one most items fail keep the same rows either way.
const std::vector<IdentityCase> kIdentity = {
    {"compiled int equality", {{"lines", Eq(Value::int64(3))}}, std::nullopt, false, 4'286},
    {"compiled comparison refusing few", {}, std::pair{"lines", Gt(Value::int64(0))}, false, 25'714},
    {"compiled comparison refusing most", {}, std::pair{"lines", Lt(Value::int64(1))}, false, 4'286},
    {"compiled text equality reversed", {{"kind", Eq(Value::string("k2"))}}, std::nullopt, true, 6'000},
    {"compiled text inequality refusing few", {}, std::pair{"kind", Gt(Value::string("k0"))}, false, 24'000},
    {"uncompiled map", {{"type", Eq(Value::string("Item"))}, {"kind", Eq(Value::string("k4"))}}, std::nullopt, false,
     6'000},
    {"text predicate", {{"name", Eq(Value::string("item29999"))}}, std::nullopt, true, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParallelScanIdentity, ::testing::ValuesIn(kIdentity),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- a writer's copy of a shared graph ----

// With a second holder of the storage, the writer's removals go to a fork over it; the label list still names
// the removed nodes. Each form of the filtered scan reads the candidates' records through the fork and drops
// those nodes, where the shared graph's records would keep them.
struct ForkedScanCase {
  std::string label;
  bool parallel;
  std::string statement;  // run through the engine, or empty to filter the label's list directly
};

void PrintTo(const ForkedScanCase& c, std::ostream* out) { *out << c.label; }

class ForkedScan : public ::testing::TestWithParam<ForkedScanCase>, protected ManyItems {};

TEST_P(ForkedScan, DropsTheNodesTheForkRemoved) {
  const ForkedScanCase& c = GetParam();
  const dir_graph::SharedGraph writer_handle = tessel::testing::copied_graph(graph());
  DirGraph& writer = *writer_handle;
  storage::storage_make_unique_for_writer(graph_backend_for_write(writer));
  // The shared graph is still alive and holds the same storage, so the call above has to end in a
  // fork. On any other kind of backend the removals would not exercise what this test is about.
  ASSERT_EQ(graph_backend(writer).kind(), storage::BackendKind::Forked);
  // Items 3, 10, 17 and 29998 have lines 3, at the start and the end of the list.
  const std::set<std::size_t> removed = {3, 10, 17, 29'998};
  for (const std::size_t i : removed) ASSERT_TRUE(storage::storage_remove_node(graph_backend_for_write(writer), all()[i]));
  std::vector<NodeIndex> want_nodes;
  std::vector<std::string> want_rows;
  for (std::size_t i = 3; i < kItems; i += 7) {
    if (removed.contains(i)) continue;
    want_nodes.push_back(all()[i]);
    want_rows.push_back(datatypes::value_debug(Value::string("n" + std::to_string(i))) + " | ");
  }

  if (!c.statement.empty()) {
    statement::ExecuteOptions options;
    options.parallel = c.parallel;
    EXPECT_EQ(statement_row_texts(writer, c.statement, options), want_rows);
    return;
  }
  const auto ex = executor_over(writer);
  const PatternMatcher m = matcher_over(ex, c.parallel);
  NodePattern pattern;
  const ResolvedProperties props = resolved(m, {{"lines", Eq(Value::int64(3))}});
  const CandidateTest test{&pattern, false, &props};
  // Confirms that the case really takes the road its label names before the result is judged.
  ASSERT_EQ(scan_goes_parallel(m, all(), test), c.parallel);
  auto out = filter_candidate_nodes(m, all(), test);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(*out, want_nodes);
}

// The LIMIT of 10,000 is above the 4,282 rows that remain, so it cuts nothing and all four cases
// share the same expected nodes.
const std::vector<ForkedScanCase> kForkedScans = {
    {"list on one thread", false, ""},
    {"list on the pool", true, ""},
    {"statement sliced under a limit", false, "MATCH (n:Item) WHERE n.lines = 3 RETURN n.id LIMIT 10000"},
    {"statement with a property map", true, "MATCH (n:Item {lines: 3}) RETURN n.id"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ForkedScan, ::testing::ValuesIn(kForkedScans),
                         [](const auto& info) { return case_name(info.param.label); });

class ParallelStatements : public ::testing::TestWithParam<StatementCase>, protected ManyItems {};

TEST_P(ParallelStatements, ReturnTheSameRowsInTheSameOrder) {
  const auto rows = [&](bool parallel) {
    statement::ExecuteOptions options;
    options.parallel = parallel;
    return statement_row_texts(graph(), GetParam().text, options);
  };
  const auto sequential = rows(false);
  // Two empty answers would compare equal, so there must be rows before the comparison means
  // anything.
  EXPECT_FALSE(sequential.empty());
  EXPECT_EQ(rows(true), sequential);
}

const std::vector<StatementCase> kParallelStatements = {
    {"label scan with equality", "MATCH (n:Item {lines: 4}) RETURN n.id"},
    {"pushed where", "MATCH (n:Item) WHERE n.kind = 'k1' RETURN n.name"},
    {"no label", "MATCH (n {kind: 'k3'}) RETURN n.id"},
    {"whole label", "MATCH (n:Item) RETURN n.id"},
    // Sort keys are computed on the pool under the permission; ties keep the scan order.
    {"order by with ties", "MATCH (n:Item) RETURN n.id ORDER BY n.lines, n.kind"},
    {"order by a computed key", "MATCH (n:Item) RETURN n.id, n.lines * 3 % 5 AS k ORDER BY k DESC"},
    // Group rows are computed on the pool under the permission, in order of first appearance.
    {"aggregation by computed keys", "MATCH (n:Item) RETURN n.kind AS kind, n.lines AS l, count(*) AS c, collect(n.id)[0] AS first, min(n.name) AS m"},
    {"aggregation by a variable", "MATCH (n:Item) WITH n.lines % 3 AS k, n RETURN k, count(n) AS c, max(n.id) AS top"},
};

INSTANTIATE_TEST_SUITE_P(Statements, ParallelStatements, ::testing::ValuesIn(kParallelStatements),
                         [](const auto& info) { return case_name(info.param.label); });

class ProjectionRegion : public ::testing::Test, protected ManyItems {};

// More than 4,095 rows are projected on the pool whatever the permission: each row keeps its own values.
TEST_F(ProjectionRegion, ProjectsEveryRowOfALargeResultInItsPlace) {
  auto result = test_engine().query(graph(), "MATCH (n:Item) RETURN n.id AS id, n.lines + 1 AS l", {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  ASSERT_EQ(result->rows.size(), kItems);
  // There is no ORDER BY, so row i must be item i: row 13 holds "n13" and 6 + 1 = 7. ASSERT ends
  // the test at the first row out of place, where EXPECT could report thousands.
  for (std::size_t i = 0; i < kItems; ++i) {
    const auto& row = result->rows[i];
    ASSERT_EQ(datatypes::value_debug(row[0]), datatypes::value_debug(Value::string("n" + std::to_string(i)))) << i;
    ASSERT_EQ(datatypes::value_debug(row[1]), datatypes::value_debug(Value::int64(static_cast<std::int64_t>(i % 7 + 1)))) << i;
  }
}

// ---- deadlines and cancellation from inside the scan ----

enum class Stop { deadline, cancel, both };

struct StopCase {
  std::string label;
  bool parallel;
  Stop stop;
  std::string text;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.label; }

class ScanStops : public ::testing::TestWithParam<StopCase>, protected ManyItems {};

TEST_P(ScanStops, FailWithTheNodeScanTexts) {
  const StopCase& c = GetParam();
  auto ex = executor_over(graph());
  auto flag = std::make_shared<std::atomic<std::uint8_t>>(0);
  // Already in the past, so the outcome does not hang on the speed of the machine. Stop::both
  // takes this line and the block below, and its expected text shows that the deadline is reported
  // before the cancellation.
  if (c.stop != Stop::cancel) ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  if (c.stop != Stop::deadline) {
    flag->store(1);
    ex.deadline.cancel_flag = flag;
  }
  const PatternMatcher m = matcher_over(ex, c.parallel);
  NodePattern pattern;
  const ResolvedProperties props = resolved(m, {{"lines", Eq(Value::int64(3))}});
  const CandidateTest test{&pattern, false, &props};
  ASSERT_EQ(scan_goes_parallel(m, all(), test), c.parallel);
  const auto out = filter_candidate_nodes(m, all(), test);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), c.text);
  // An empty list has nothing to scan and never looks at the clock.
  EXPECT_TRUE(filter_candidate_nodes(m, {}, test).has_value());
}

// Must stay above kStops, which copies it: globals of one file are initialised in the order they
// are written.
const std::string kTimedOut(kNodeScanTimedOut);

const std::vector<StopCase> kStops = {
    {"sequential deadline", false, Stop::deadline, kTimedOut},
    {"parallel deadline", true, Stop::deadline, kTimedOut},
    {"sequential cancel", false, Stop::cancel, "Query cancelled"},
    {"parallel cancel", true, Stop::cancel, "Query cancelled"},
    {"parallel deadline wins over cancel", true, Stop::both, kTimedOut},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScanStops, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return case_name(info.param.label); });

// A deadline that passes while the capped scan runs stops it within 4096 candidates.
TEST(CappedScan, StopsAtTheNextCheckPointOnceTheDeadlineHasPassed) {
  const dir_graph::SharedGraph graph_handle = many_items();
  const DirGraph& graph = *graph_handle;
  auto ex = executor_over(graph);
  const PatternMatcher m = matcher_over(ex, false);
  NodePattern pattern;
  // A label and no conditions, so each candidate scanned is also kept and the size of `out` counts
  // the candidates.
  pattern.node_type = "Item";
  auto cursor = open_candidates(m, pattern, {});
  ASSERT_TRUE(cursor.has_value());
  parallel::RegionState state;
  std::vector<NodeIndex> out;
  ASSERT_TRUE(parallel_node_scan_chunk(m, pattern, state, *cursor, 4'000, out).has_value());
  EXPECT_EQ(out.size(), 4'000u);
  // The count of candidates carries over between calls: 4,000 before and 95 now make 4,095, one
  // short of a check point, so the expired deadline goes unnoticed. The next call reaches 4,096
  // and fails there. That candidate is already in `out`, and the other nine it asked for are not
  // added.
  state.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  ASSERT_TRUE(parallel_node_scan_chunk(m, pattern, state, *cursor, 95, out).has_value()) << "no check point yet";
  const auto failed = parallel_node_scan_chunk(m, pattern, state, *cursor, 10, out);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), kTimedOut);
  EXPECT_EQ(out.size(), 4'096u);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::pattern::testing
