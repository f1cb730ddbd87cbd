/*
 * Exercises run_row_region and the row-count gate permitted_rows_go_parallel. The RowRegion tests
 * each run twice, once on the calling thread and once on the pool, with a body that counts or
 * fails rows by index. Counters are atomic because bodies may run side by side. The gate tests
 * need no rows, only an executor with its parallel flag set.
 */
#include "graph/languages/cypher/executor/row_region.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../cypher_test_support.hpp"
#include "graph/dir_graph/dir_graph.hpp"

namespace tessel::graph::languages::cypher::executor {
namespace {

using cypher::testing::case_name;

constexpr std::size_t kRows = 20'000;

class RowRegion : public ::testing::TestWithParam<bool> {
 protected:
  // Hands out a fresh executor by value, so a test can set its deadline or cancel flag alone. It
  // points at the fixture's graph_ and must not outlive the fixture.
  CypherExecutor executor() const {
    CypherExecutor ex;
    ex.graph = &graph_;
    return ex;
  }
  dir_graph::DirGraph graph_ = dir_graph::DirGraph::new_empty();
};

TEST_P(RowRegion, RunsEveryRowExactlyOnce) {
  std::vector<std::atomic<int>> runs(kRows);
  const auto ok = run_row_region(executor(), kRows, GetParam(), [&](std::size_t i) -> Status {
    runs[i].fetch_add(1);
    return {};
  });
  ASSERT_TRUE(ok.has_value()) << ok.error();
  for (std::size_t i = 0; i < kRows; ++i) ASSERT_EQ(runs[i].load(), 1) << "row " << i;
}

TEST_P(RowRegion, FailsWithTheTextOfAFailingRow) {
  const std::set<std::size_t> failing = {7'000, 15'000};
  const auto ok = run_row_region(executor(), kRows, GetParam(), [&](std::size_t i) -> Status {
    if (failing.contains(i)) return fail("row " + std::to_string(i) + " failed");
    return {};
  });
  ASSERT_FALSE(ok.has_value());
  if (GetParam()) {
    // On the pool the pieces run side by side: either failing row can be the first to be seen.
    EXPECT_TRUE(ok.error() == "row 7000 failed" || ok.error() == "row 15000 failed") << ok.error();
  } else {
    // On the calling thread rows run in index order, so 7,000 fails before 15,000 is reached.
    EXPECT_EQ(ok.error(), "row 7000 failed");
  }
}

TEST_P(RowRegion, StopsAtAPassedDeadline) {
  CypherExecutor ex = executor();
  // The deadline lies one second in the past, so it has expired before the first row.
  ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  std::atomic<std::size_t> ran{0};
  const auto ok = run_row_region(ex, kRows, GetParam(), [&](std::size_t) -> Status {
    ran.fetch_add(1);
    return {};
  });
  ASSERT_FALSE(ok.has_value());
  EXPECT_EQ(ok.error(), kQueryTimedOutText);
  // Some rows may run before the deadline is noticed; the test only requires that the region does
  // not finish them all.
  EXPECT_LT(ran.load(), kRows);
}

TEST_P(RowRegion, StopsWhenCancelled) {
  CypherExecutor ex = executor();
  // The flag is already 1 when the region starts, which counts as a cancel request.
  ex.deadline.cancel_flag = std::make_shared<std::atomic<std::uint8_t>>(1);
  std::atomic<std::size_t> ran{0};
  const auto ok = run_row_region(ex, kRows, GetParam(), [&](std::size_t) -> Status {
    ran.fetch_add(1);
    return {};
  });
  ASSERT_FALSE(ok.has_value());
  EXPECT_EQ(ok.error(), kQueryCancelledText);
  EXPECT_LT(ran.load(), kRows);
}

INSTANTIATE_TEST_SUITE_P(Modes, RowRegion, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "on_the_pool" : "on_the_calling_thread"); });

struct GateCase {
  std::string label;
  bool permission;
  std::size_t rows;
  bool parallel;
};

void PrintTo(const GateCase& c, std::ostream* out) { *out << c.label; }

class PermittedRowGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(PermittedRowGate, NeedsThePermissionAndEnoughRows) {
  const GateCase& c = GetParam();
  const dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  CypherExecutor ex;
  ex.graph = &graph;
  ex.parallel = c.permission;
  // The threshold is inclusive: 4,999 rows stay serial and 5,000 go parallel, while without
  // permission even 100,000 stay serial.
  EXPECT_EQ(permitted_rows_go_parallel(ex, c.rows, kParallelSortKeyRows), c.parallel);
}

INSTANTIATE_TEST_SUITE_P(Cases, PermittedRowGate,
                         ::testing::Values(GateCase{"no permission", false, 100'000, false},
                                           GateCase{"one row short", true, 4'999, false},
                                           GateCase{"at the threshold", true, 5'000, true},
                                           GateCase{"far above", true, 1'000'000, true}),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor
