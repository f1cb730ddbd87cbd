#include "graph/parallel/worker_team.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "graph/parallel/parallel_for.hpp"

namespace tessel::graph::parallel {
namespace {

// Many steps in a row, with the team growing between some of them: in every step each helper runs the
// helper task exactly once, the caller runs its own task on its own thread, and `run` returns only after
// every helper has finished (the step's count is read right after it). A lost wake-up hangs the test, a
// helper that runs a step twice or skips one breaks the count.
TEST(WorkerTeam, EveryHelperRunsEveryStepOnceAndRunWaitsForAll) {
  struct Step {
    unsigned grow_to;
    int steps;
  };
  const Step plan[] = {{0, 3}, {1, 50}, {3, 200}, {3, 50}, {7, 200}};
  WorkerTeam team;
  for (const Step& step : plan) {
    team.grow_to(step.grow_to);
    ASSERT_EQ(team.helpers(), step.grow_to);
    for (int s = 0; s < step.steps; ++s) {
      std::atomic<unsigned> helper_runs{0};
      std::atomic<bool> helper_on_caller{false};
      bool own_on_caller = false;
      const std::thread::id caller = std::this_thread::get_id();
      team.run(
          [&] {
            // A slow helper: `run` must still wait for it.
            if (s % 7 == 0) std::this_thread::yield();
            if (std::this_thread::get_id() == caller) helper_on_caller = true;
            helper_runs.fetch_add(1);
          },
          [&] { own_on_caller = std::this_thread::get_id() == caller; });
      ASSERT_EQ(helper_runs.load(), step.grow_to) << "step " << s;
      ASSERT_TRUE(own_on_caller);
      ASSERT_FALSE(helper_on_caller.load());
    }
  }
}

// A task that throws reaches the caller of `run` after the whole step, instead of ending the process from a
// helper's thread; the own task's fault comes first, and the team serves the next step as before.
TEST(WorkerTeam, FaultOfATaskIsRaisedByRunAfterTheStep) {
  struct Case {
    bool helper_throws;
    bool own_throws;
    const char* expected;
  };
  const Case cases[] = {{true, false, "helper"}, {false, true, "own"}, {true, true, "own"}};
  WorkerTeam team(3);
  for (const Case& c : cases) {
    std::atomic<unsigned> helper_runs{0};
    try {
      team.run(
          [&] {
            helper_runs.fetch_add(1);
            if (c.helper_throws) throw std::runtime_error("helper");
          },
          [&] {
            if (c.own_throws) throw std::runtime_error("own");
          });
      ADD_FAILURE() << "run returned for " << c.expected;
    } catch (const std::runtime_error& fault) {
      EXPECT_STREQ(fault.what(), c.expected);
    }
    EXPECT_EQ(helper_runs.load(), 3u) << c.expected;
  }
  std::atomic<unsigned> later{0};
  team.run([&] { later.fetch_add(1); }, [] {});
  EXPECT_EQ(later.load(), 3u);
}

TEST(WorkerTeam, NeverShrinks) {
  WorkerTeam team(4);
  team.grow_to(2);
  EXPECT_EQ(team.helpers(), 4u);
}

// Items handed out over a team, several loops on one team: each index exactly once, none beyond the count.
TEST(WorkerTeam, ParallelLoopVisitsEveryIndexOnce) {
  const std::size_t counts[] = {0, 1, 2, 7, 1000, 100'000};
  WorkerTeam team(5);
  for (std::size_t count : counts) {
    std::vector<std::atomic<int>> visits(count + 1);
    for_each_index_parallel(team, count, [&](std::size_t i) { visits[i].fetch_add(1); });
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < count; ++i) wrong += visits[i].load() != 1;
    EXPECT_EQ(wrong, 0u) << "count " << count;
    EXPECT_EQ(visits[count].load(), 0) << "count " << count;
  }
}

// The loop really spreads over the helpers when there is work for them.
TEST(WorkerTeam, ParallelLoopUsesTheHelpers) {
  WorkerTeam team(3);
  std::mutex seen_mutex;
  std::set<std::thread::id> seen;
  std::atomic<unsigned> arrived{0};
  for_each_index_parallel(team, 4, [&](std::size_t) {
    {
      std::lock_guard lock(seen_mutex);
      seen.insert(std::this_thread::get_id());
    }
    // Each of the four items waits until four threads hold one: only a team of four threads gets past it.
    arrived.fetch_add(1);
    while (arrived.load() < 4) std::this_thread::yield();
  });
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
}  // namespace tessel::graph::parallel
