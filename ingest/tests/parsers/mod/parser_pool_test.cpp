/*
 * Exercises the parser thread pool from outside: how its threads are named and sized, how
 * for_each_index spreads items over them, and what happens when an item throws or a thread cannot
 * start. A pool comes either from create_parser_pool, which hands back a pool or an error text, or
 * from start_parser_pool, which throws on failure. The tests read their counters right after
 * for_each_index returns, so they rely on it blocking until the items are done. What items share
 * is atomic, guarded by a mutex, or split so that each item writes its own element.
 */
#include "parsers/mod/parser_pool.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/thread_start.hpp"
#include "support/temp_tree.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest {
namespace {

using testing_support::TempTree;

// Linux limits a thread name to 15 characters plus the terminating null, so the buffer is large
// enough; being zeroed, it gives an empty string if the call fails.
std::string current_thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

std::size_t current_stack_size() {
  // pthread_getattr_np fills this with the attributes of the running thread, not the defaults for
  // new ones, and it has to be destroyed after use.
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

TEST(ParserPool, ThreadsAreNamedByIndexAndHaveLargeStacks) {
  auto pool = create_parser_pool(12);
  ASSERT_TRUE(pool) << pool.error();
  EXPECT_EQ((*pool)->width(), 12u);
  std::mutex mutex;
  std::set<std::string> names;
  std::vector<std::size_t> stacks;
  std::atomic<int> waiting{12};
  // Every item waits until twelve are running at once, so each of the twelve threads takes exactly one.
  (*pool)->for_each_index(12, [&](std::size_t) {
    // With fewer than twelve threads running, the count would never reach zero and the test would
    // hang rather than fail.
    --waiting;
    while (waiting.load() > 0) std::this_thread::yield();
    std::lock_guard lock(mutex);
    names.insert(current_thread_name());
    stacks.push_back(current_stack_size());
  });
  std::set<std::string> expected;
  // The hyphen is there only while it fits: "tessel-parser-9" has 15 characters, and
  // "tessel-parser10" gives up the hyphen to stay at 15.
  for (unsigned i = 0; i < 10; ++i) expected.insert("tessel-parser-" + std::to_string(i));
  expected.insert("tessel-parser10");
  expected.insert("tessel-parser11");
  EXPECT_EQ(names, expected);
  for (std::size_t stack : stacks) EXPECT_GE(stack, kParserStackBytes);
}

TEST(ParserPool, ThreadNamesFitLinuxLimitAndStayDistinct) {
  std::set<std::string> names;
  // The list steps across the points where an index gains a digit. The prefix gives way to the
  // digits: index 100 leaves room for the 12 characters of "tessel-parse".
  for (unsigned index : {0u, 9u, 10u, 99u, 100u, 999u, 1000u, 65534u}) {
    const std::string name = ParserPool::thread_name(kParserThreadNamePrefix, index);
    EXPECT_LE(name.size(), 15u) << name;
    EXPECT_TRUE(name.ends_with(std::to_string(index))) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 8u);
  EXPECT_EQ(ParserPool::thread_name(kParserThreadNamePrefix, 0), "tessel-parser-0");
  EXPECT_EQ(ParserPool::thread_name(kParserThreadNamePrefix, 100), "tessel-parse100");
}

TEST(ParserPool, EveryItemRunsOnceAndCallerOnlyWaits) {
  auto pool = create_parser_pool(3);
  ASSERT_TRUE(pool);
  std::vector<std::atomic<int>> hits(1000);
  std::atomic<bool> ran_on_caller{false};
  const pthread_t caller = pthread_self();
  const auto faults = (*pool)->for_each_index(hits.size(), [&](std::size_t i) {
    ++hits[i];
    if (pthread_equal(pthread_self(), caller)) ran_on_caller = true;
  });
  EXPECT_TRUE(faults.empty());
  for (auto& hit : hits) ASSERT_EQ(hit.load(), 1);
  EXPECT_FALSE(ran_on_caller.load());
  EXPECT_FALSE((*pool)->owns_current_thread());
}

// Both threads can be inside an outer item when they ask for fifty more, so an inner call that
// merely waited for a free thread would never return. The total is 4 * 50 = 200.
TEST(ParserPool, NestedJobFromPoolThreadDoesNotDeadlock) {
  auto pool = create_parser_pool(2);
  ASSERT_TRUE(pool);
  std::atomic<int> inner{0};
  (*pool)->for_each_index(4, [&](std::size_t) {
    EXPECT_TRUE((*pool)->owns_current_thread());
    (*pool)->for_each_index(50, [&](std::size_t) { ++inner; });
  });
  EXPECT_EQ(inner.load(), 200);
}

TEST(ParserPool, FaultInOneItemKeepsTheOthers) {
  auto pool = create_parser_pool(4);
  ASSERT_TRUE(pool);
  // Items write their elements without a lock, which works for int; std::vector<bool> packs bits,
  // so neighbouring items would race.
  std::vector<int> done(100, 0);
  const auto faults = (*pool)->for_each_index(done.size(), [&](std::size_t i) {
    if (i == 17 || i == 60) throw std::runtime_error("bad file " + std::to_string(i));
    done[i] = 1;
  });
  ASSERT_EQ(faults.size(), 2u);
  // Faults are expected in index order, although item 60 may throw before item 17.
  EXPECT_EQ(faults[0].index, 17u);
  EXPECT_EQ(faults[0].message, "bad file 17");
  EXPECT_EQ(faults[1].index, 60u);
  for (std::size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i], i == 17 || i == 60 ? 0 : 1) << i;
  // The pool stays usable after a fault.
  std::atomic<int> again{0};
  (*pool)->for_each_index(10, [&](std::size_t) { ++again; });
  EXPECT_EQ(again.load(), 10);
}

TEST(ParserPool, ThreadsThatCannotStartAreReported) {
  // No system grants a stack of half the address space, so the first thread cannot start.
  auto pool = create_parser_pool(2, std::size_t{1} << 46);
  ASSERT_FALSE(pool);
  EXPECT_FALSE(pool.error().empty());
}

// A parse whose pool cannot start faults with the fixed text and the system's reason (the front ends turn the
// fault into an error); the threads that did start are joined.
TEST(ParserPool, AParsesPoolThatCannotStartFaultsWithTheSystemsReason) {
  for (const unsigned allowed : {0u, 1u}) {
    tessel::graph::parallel::ThreadStartRefusal refusal(allowed);
    try {
      (void)start_parser_pool();
      // With one processor available the pool needs a single thread, so an allowance of one lets
      // it start and that is no failure.
      if (tessel::graph::parallel::available_parallelism() > allowed) ADD_FAILURE() << "the pool started";
    } catch (const std::runtime_error& fault) {
      EXPECT_EQ(std::string(fault.what()),
                "failed to build tessel parser thread pool: " + std::string(std::strerror(EAGAIN)));
    }
  }
}

TEST(ParserPool, AParsesOwnPoolHasTheAvailableParallelismAsWidth) {
  const auto first = start_parser_pool();
  const auto second = start_parser_pool();
  EXPECT_EQ(first->width(), tessel::graph::parallel::available_parallelism());
  EXPECT_NE(first.get(), second.get());
  std::mutex mutex;
  std::set<std::string> names;
  // Nothing forces each thread to take an item, so the number of names is bounded only from above.
  first->for_each_index(first->width() * 16, [&](std::size_t) {
    const std::lock_guard lock(mutex);
    names.insert(current_thread_name());
  });
  EXPECT_LE(names.size(), first->width());
  // "tessel-parse" is what a three-digit index leaves of the prefix, so the check holds for
  // indexes up to 999.
  for (const std::string& name : names) EXPECT_TRUE(name.starts_with("tessel-parse")) << name;
}

}  // namespace
}  // namespace vantrel::ingest
