/*
 * Tests the protocol by which items of a parallel loop stop early with one error, and the pool
 * whose workers run such loops. An item asks a guard whether to go on, records a failure in shared
 * state and answers false to stop; the caller takes the kept error after the loop returns. The
 * pool tests cover width, thread names, stacks, nesting, exceptions and the fallback when no pool
 * starts. Items run on several threads at once, so what they share is atomic or held under a
 * mutex.
 */
#include "graph/parallel/query_pool.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/parallel/chunked_region.hpp"
#include "graph/parallel/region_state.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::parallel {
namespace {

// ---- the region protocol ----

TEST(RegionState, KeepsTheFirstErrorAndStops) {
  RegionState state;
  // With nothing recorded a general text comes back, so the caller has a message in either case.
  EXPECT_EQ(region_take_error(state), "parallel region failed");
  // No deadline is set, so even a check point lets the item run.
  EXPECT_FALSE(region_item_guard(state, true, "late").has_value());
  region_record_error(state, "first");
  region_record_error(state, "second");
  EXPECT_TRUE(state.stop.load());
  EXPECT_EQ(region_take_error(state), "first");
  // Once an error is recorded the guard hands it back without a check point, and in place of its
  // own text. Taking the error earlier did not clear it.
  EXPECT_EQ(region_item_guard(state, false, "late"), "first");
}

TEST(RegionState, ChecksTheClockOnlyAtCheckPoints) {
  RegionState state;
  // Already a second in the past, so the result depends only on whether the guard looks at the
  // clock.
  state.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  EXPECT_FALSE(region_item_guard(state, false, "timed out").has_value());
  EXPECT_EQ(region_item_guard(state, true, "timed out"), "timed out");
  // A timeout found by the guard is also recorded in the state, so the caller sees it without the
  // item recording it.
  EXPECT_EQ(region_take_error(state), "timed out");
}

class ParallelRegion : public ::testing::TestWithParam<std::optional<std::uint64_t>> {};

// A query pool of four workers, and none (an unstartable width): the library's default pool.
INSTANTIATE_TEST_SUITE_P(Pools, ParallelRegion, ::testing::Values(std::optional<std::uint64_t>(4), std::optional<std::uint64_t>(5000)),
                         [](const auto& info) { return *info.param == 4 ? std::string("query_pool") : std::string("default_pool"); });

TEST_P(ParallelRegion, FirstRecordedErrorWinsAcrossWorkers) {
  QueryPool pool(GetParam());
  RegionState state;
  std::atomic<std::size_t> ran{0};
  run_region_items(&pool, 10'000, [&](std::size_t i) {
    // Items that start after a failure leave here uncounted, which keeps ran below the full
    // 10,000.
    if (auto failure = region_item_guard(state, false, "unused")) return false;
    ran.fetch_add(1);
    // Items 7, 1007 and so on up to 9007 fail. Which of them records first depends on scheduling,
    // so the checks below accept any: "item 3007" leaves "3007", and 3007 % 1000 is 7.
    if (i % 1000 == 7) {
      region_record_error(state, "item " + std::to_string(i));
      return false;
    }
    return true;
  });
  const std::string kept = region_take_error(state);
  EXPECT_TRUE(kept.starts_with("item ")) << kept;
  EXPECT_EQ(std::stoul(kept.substr(5)) % 1000, 7u);
  EXPECT_LT(ran.load(), 10'000u);
}

// ---- the pool ----

struct ThreadsCase {
  std::string label;
  // Unset and empty are separate cases, though both give no width.
  std::optional<std::string> text;
  std::optional<std::uint64_t> width;
};

void PrintTo(const ThreadsCase& c, std::ostream* out) { *out << c.label; }

class QueryThreadsVariable : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(QueryThreadsVariable, IsUsedOnlyWhenItIsAPositiveCount) {
  const ThreadsCase& c = GetParam();
  EXPECT_EQ(query_threads_from_text(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt),
            c.width);
}

// One plus sign may come before the digits and nothing else may surround them. The largest 64-bit
// value is kept, and one more gives no width instead of wrapping to 0.
const std::vector<ThreadsCase> kThreads = {
    {"unset", std::nullopt, std::nullopt},
    {"plain", "3", 3},
    {"leading plus", "+3", 3},
    {"leading zeros", "007", 7},
    {"largest", "18446744073709551615", 18446744073709551615ULL},
    {"overflow", "18446744073709551616", std::nullopt},
    {"zero", "0", std::nullopt},
    {"negative", "-3", std::nullopt},
    {"letters", "abc", std::nullopt},
    {"trailing letter", "3x", std::nullopt},
    {"empty", "", std::nullopt},
    {"plus alone", "+", std::nullopt},
    {"blank before", " 3", std::nullopt},
    {"blank after", "3 ", std::nullopt},
    {"two plus signs", "++3", std::nullopt},
    {"not ascii digits", "\xd9\xa3", std::nullopt},
};

// The labels contain blanks, which test names may not, so they go through gtest_name first.
INSTANTIATE_TEST_SUITE_P(Cases, QueryThreadsVariable, ::testing::ValuesIn(kThreads),
                         [](const auto& info) { return tessel::test_support::gtest_name(info.param.label); });

// Asks the running thread for its real stack size through a GNU extension. A failed query returns
// 0, which makes the caller's minimum check fail instead of passing unnoticed.
std::size_t current_stack_bytes() {
  pthread_attr_t attr;
  std::size_t stack = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }
  return stack;
}

TEST(QueryPool, RunsRegionsOnNamedWorkersWithLargeStacks) {
  QueryPool pool;
  ASSERT_TRUE(pool.available());
  std::mutex mutex;
  std::set<std::string> names;
  // Starts at the maximum so that the first worker's size replaces it. Had no item run, it would
  // still pass the size check, which is why names must not be empty.
  std::size_t smallest_stack = SIZE_MAX;
  run_region_items(&pool, 256, [&](std::size_t) {
    // Linux limits a thread name to 16 bytes with its terminator. The prefix takes 13, which
    // leaves two characters for the worker's number.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    const std::size_t stack = current_stack_bytes();
    const std::lock_guard lock(mutex);
    names.insert(name);
    smallest_stack = std::min(smallest_stack, stack);
    return true;
  });
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) EXPECT_TRUE(name.starts_with("tessel-query-")) << name;
  EXPECT_GE(smallest_stack, kQueryWorkerStackBytes);
  EXPECT_GE(pool.width().value_or(0), 1u);
}

TEST(QueryPool, AGivenWidthIsThePoolsWidthAndNoMoreThreadsWork) {
  QueryPool pool(3);
  ASSERT_EQ(pool.width(), std::optional<std::size_t>(3));
  EXPECT_EQ(region_width(&pool), 3u);
  std::mutex mutex;
  std::set<std::string> names;
  run_region_items(&pool, 3000, [&](std::size_t) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    const std::lock_guard lock(mutex);
    names.insert(name);
    return true;
  });
  // Accepts any subset of the three names, since scheduling may leave a worker without items. An
  // item run on the calling thread would bring in another name and fail.
  for (const std::string& name : names)
    EXPECT_TRUE(name == "tessel-query-0" || name == "tessel-query-1" || name == "tessel-query-2") << name;
}

TEST(QueryPool, AWidthBeyondWhatAProcessCanRunLeavesNoPool) {
  // The width is not cut down to one that could start: the pool stays unavailable and reports no
  // width.
  QueryPool pool(4097);
  EXPECT_FALSE(pool.available());
  EXPECT_EQ(pool.width(), std::nullopt);
  std::atomic<int> calls{0};
  // A pool that did not start may still be passed in; the region runs each item once without it.
  run_region_items(&pool, 100, [&](std::size_t) {
    ++calls;
    return true;
  });
  EXPECT_EQ(calls.load(), 100);
}

// The pool's threads are its own: starting it and running on it leaves the data-parallel library's
// process-wide settings (its worker count and its threads' stacks) as a host program set them.
TEST(QueryPool, LeavesTheLibrarysProcessSettingsAlone) {
  const auto parallelism = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  const auto stack = tbb::global_control::active_value(tbb::global_control::thread_stack_size);
  // Asks for more threads than the library currently allows, so a pool that raised the
  // process-wide limit to get them would show up below.
  QueryPool pool(parallelism + 8);
  ASSERT_TRUE(pool.available());
  // Runs a region before comparing, so that a setting changed only on first use is caught too.
  run_region_items(&pool, 64, [](std::size_t) { return true; });
  EXPECT_EQ(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism), parallelism);
  EXPECT_EQ(tbb::global_control::active_value(tbb::global_control::thread_stack_size), stack);
}

TEST(QueryPool, AFaultInAnItemIsRaisedOnTheCallingThread) {
  QueryPool pool(2);
  std::atomic<int> calls{0};
  EXPECT_THROW(run_region_items(&pool, 1000,
                                          [&](std::size_t i) {
                                            // Counted before the throw, so the failing item is
                                            // included. The exception ends the region early, and
                                            // the total stays below 1000.
                                            ++calls;
                                            if (i == 0) throw std::runtime_error("item fault");
                                            return true;
                                          }),
               std::runtime_error);
  EXPECT_LT(calls.load(), 1000);
}

TEST(QueryPool, ARegionInsideARegionRunsToTheEnd) {
  QueryPool pool(2);
  std::atomic<int> inner{0};
  run_region_items(&pool, 4, [&](std::size_t) {
    // Four outer items on two workers can occupy the whole pool while each waits for its inner
    // region. The inner items must therefore run without needing an idle worker, or the test would
    // hang. The total is 4 * 50 = 200.
    run_region_items(&pool, 50, [&](std::size_t) {
      ++inner;
      return true;
    });
    return true;
  });
  EXPECT_EQ(inner.load(), 200);
}

TEST(QueryPool, EmptyRegionRunsNothing) {
  QueryPool pool(2);
  std::atomic<int> calls{0};
  // A count of zero must return normally without calling the item even once.
  run_region_items(&pool, 0, [&](std::size_t) {
    ++calls;
    return true;
  });
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace tessel::graph::parallel
