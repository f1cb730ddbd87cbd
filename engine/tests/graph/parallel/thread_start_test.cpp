#include "graph/parallel/thread_start.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "graph/parallel/async_start.hpp"
#include "graph/parallel/chunked_region.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/parallel/query_pool.hpp"
#include "graph/parallel/worker_pool.hpp"
#include "graph/parallel/worker_team.hpp"

// Every kind of thread the engine starts, with the system refusing threads: the work still completes on the
// threads that did start (the calling thread at the least) or fails with an error, and nothing waits for a
// thread that never ran. A hang fails these tests through the test runner's timeout.
namespace tessel::graph::parallel {
namespace {

const std::string kRefused = std::strerror(EAGAIN);

TEST(ThreadStart, StartsBeyondTheAllowanceAreRefusedAndTheirBodiesNeverRun) {
  std::atomic<int> ran{0};
  {
    ThreadStartRefusal refusal(2);
    std::vector<Thread> threads;
    for (int i = 0; i < 4; ++i) threads.push_back(Thread::start([&] { ran.fetch_add(1); }));
    EXPECT_TRUE(threads[0].started());
    EXPECT_TRUE(threads[1].started());
    EXPECT_FALSE(threads[2].started());
    EXPECT_FALSE(threads[3].started());
    pthread_t handle;
    EXPECT_EQ(start_pthread(&handle, nullptr, [](void*) -> void* { return nullptr; }, nullptr), EAGAIN);
    EXPECT_FALSE(thread_start_allowed());
  }
  EXPECT_EQ(ran.load(), 2);
  // The refusal ends with its scope.
  Thread later = Thread::start([&] { ran.fetch_add(1); });
  EXPECT_TRUE(later.started());
  later.join();
  EXPECT_EQ(ran.load(), 3);
}

TEST(ThreadStart, AFaultLeavingTheBodyIsKeptForTheJoiningThread) {
  Thread thread = Thread::start([] { throw std::runtime_error("body fault"); }, 256 * 1024);
  ASSERT_TRUE(thread.started());
  thread.join();
  ASSERT_TRUE(thread.fault());
  try {
    std::rethrow_exception(thread.fault());
  } catch (const std::runtime_error& fault) {
    EXPECT_STREQ(fault.what(), "body fault");
  }
}

// ---- worker teams ----

struct TeamCase {
  unsigned allowed;
  unsigned asked;
  unsigned expected_helpers;
};
void PrintTo(const TeamCase& c, std::ostream* os) { *os << c.allowed; }

class RefusedTeam : public ::testing::TestWithParam<TeamCase> {};

// The team keeps the helpers that started; every index still runs exactly once, faults still reach the
// caller, and the team is destroyed without waiting for the helpers that never ran.
TEST_P(RefusedTeam, RunsWithTheHelpersThatStarted) {
  const TeamCase& c = GetParam();
  ThreadStartRefusal refusal(c.allowed);
  WorkerTeam team(c.asked);
  EXPECT_EQ(team.helpers(), c.expected_helpers);
  const std::size_t count = 10'000;
  std::vector<std::atomic<int>> visits(count);
  for_each_index_parallel(team, count, [&](std::size_t i) { visits[i].fetch_add(1); });
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < count; ++i) wrong += visits[i].load() != 1;
  EXPECT_EQ(wrong, 0u);
  EXPECT_THROW(team.run([] { throw std::runtime_error("helper"); }, [] { throw std::runtime_error("own"); }),
               std::runtime_error);
  // Growing takes what is left of the allowance, and stops at the first refusal.
  team.grow_to(c.asked + 2);
  EXPECT_EQ(team.helpers(), std::min(c.asked + 2, c.allowed));
}

INSTANTIATE_TEST_SUITE_P(Allowances, RefusedTeam,
                         ::testing::Values(TeamCase{0, 4, 0}, TeamCase{1, 4, 1}, TeamCase{3, 4, 3}, TeamCase{5, 4, 4}),
                         [](const auto& info) { return "allowed_" + std::to_string(info.param.allowed); });

// The loops that start a team per call do all their work when no helper starts.
TEST(RefusedTeam, LoopsStartedPerCallCompleteOnTheCallingThread) {
  ThreadStartRefusal refusal;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> elsewhere{false};
  std::vector<int> seen(1000, 0);
  for_each_range_parallel(seen.size(), 64, 8, [&](std::size_t begin, std::size_t end) {
    if (std::this_thread::get_id() != caller) elsewhere = true;
    for (std::size_t i = begin; i < end; ++i) ++seen[i];
  });
  int tasks = 0;
  invoke_parallel(8, [&] { ++tasks; }, [&] { ++tasks; }, [&] { ++tasks; });
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 1000);
  EXPECT_EQ(tasks, 3);
  EXPECT_FALSE(elsewhere.load());
}

// ---- named pools ----

// A pool that cannot start all of its threads fails with the system's reason, having joined those that did.
TEST(RefusedWorkerPool, FailsWithTheSystemsReason) {
  for (const unsigned allowed : {0u, 2u}) {
    ThreadStartRefusal refusal(allowed);
    auto pool = WorkerPool::create(4, "tessel-test-", 256 * 1024);
    ASSERT_FALSE(pool.has_value()) << allowed;
    EXPECT_EQ(pool.error(), kRefused);
  }
}

// A query pool that cannot start leaves its regions to a team of the threads the system grants, down to the
// calling thread alone; every item still runs once, and an item that answers false still stops the region.
TEST(RefusedQueryPool, RegionsRunOnTheCallingThread) {
  ThreadStartRefusal refusal;
  QueryPool pool(4);
  EXPECT_FALSE(pool.available());
  EXPECT_EQ(pool.width(), std::nullopt);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> elsewhere{false};
  std::vector<std::atomic<int>> visits(20'000);
  run_region_items(&pool, visits.size(), [&](std::size_t i) {
    if (std::this_thread::get_id() != caller) elsewhere = true;
    visits[i].fetch_add(1);
    return true;
  });
  std::size_t wrong = 0;
  for (auto& v : visits) wrong += v.load() != 1;
  EXPECT_EQ(wrong, 0u);
  EXPECT_FALSE(elsewhere.load());
  std::size_t ran = 0;
  run_region_items(&pool, 20'000, [&](std::size_t i) {
    ++ran;
    return i != 99;
  });
  EXPECT_EQ(ran, 100u);
}

// Without a usable pool the region's team takes what it is given: some helpers, then none.
TEST(RefusedQueryPool, RegionsWithoutAPoolUseTheHelpersThatStart) {
  for (const unsigned allowed : {0u, 1u, 2u}) {
    ThreadStartRefusal refusal(allowed);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<std::size_t> sum{0};
    run_region_items(nullptr, 5000, [&](std::size_t i) {
      {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
      }
      sum.fetch_add(i);
      return true;
    });
    EXPECT_EQ(sum.load(), 5000u * 4999u / 2) << allowed;
    EXPECT_LE(threads.size(), allowed + 1) << allowed;
  }
}

// ---- work beside the caller ----

TEST(RefusedSideTask, RunsOnTheCallerAtJoinAndRaisesItsFaultThere) {
  ThreadStartRefusal refusal;
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran_on;
  SideTask task([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_FALSE(task.on_own_thread());
  EXPECT_EQ(ran_on, std::thread::id());  // nothing ran before the join
  task.join();
  EXPECT_EQ(ran_on, caller);

  SideTask failing([] { throw std::runtime_error("side fault"); });
  EXPECT_THROW(failing.join(), std::runtime_error);

  bool abandoned_ran = false;
  { SideTask abandoned([&] { abandoned_ran = true; }); }
  EXPECT_FALSE(abandoned_ran);
}

TEST(SideTask, StartedTaskRunsBesideTheCallerAndRaisesItsFaultAtJoin) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran_on;
  SideTask task([&] { ran_on = std::this_thread::get_id(); });
  ASSERT_TRUE(task.on_own_thread());
  task.join();
  EXPECT_NE(ran_on, caller);
  SideTask failing([] { throw std::runtime_error("side fault"); });
  EXPECT_THROW(failing.join(), std::runtime_error);
}

TEST(RefusedAsync, RunsDeferredOnTheThreadThatWaits) {
  ThreadStartRefusal refusal;
  auto future = async_or_deferred([] { return std::this_thread::get_id(); });
  EXPECT_EQ(future.get(), std::this_thread::get_id());
  auto failing = async_or_deferred([]() -> int { throw std::runtime_error("async fault"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
}

}  // namespace
}  // namespace tessel::graph::parallel
