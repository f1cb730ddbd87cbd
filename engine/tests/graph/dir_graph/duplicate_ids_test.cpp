/*
 * Checks how warn_duplicate_ids reports a type with more rows than distinct ids, and where the
 * report goes. With a collector it keeps one message per type, which take() hands over and clears;
 * with a null collector it prints to stderr under a limit that spans calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "graph/dir_graph/duplicate_ids.hpp"

namespace tessel::graph::dir_graph {
namespace {

TEST(DuplicateIds, MessageCountsTheSurplusRows) {
  DuplicateIdCollector collected;
  warn_duplicate_ids(&collected, "T", 10, 10);
  // The surplus is rows minus distinct ids: 10 - 7 = 3, while the 10 and 10 above leave 0 and
  // raise nothing.
  warn_duplicate_ids(&collected, "T", 10, 7);
  warn_duplicate_ids(&collected, "T", 10, 7);
  warn_duplicate_ids(&collected, "U", 10, 7);
  auto warnings = collected.take();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].second,
            "3 duplicate id(s) on type 'T' \u2014 `MATCH (n {id: \u2026})` returns only one node per id. ids must be "
            "unique: MERGE on the id alone, or dedupe the input.");
  EXPECT_EQ(warnings[1].first, "U");
  EXPECT_TRUE(collected.take().empty());
}

// A statement matching on the query pool raises from several threads into its one collector: every type is
// kept once, whatever the threads' order.
TEST(DuplicateIds, ThreadsOfOneStatementShareItsCollector) {
  DuplicateIdCollector collected;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&collected] {
      // The 200 calls name ten types, T0 to T9, so ten entries must remain.
      for (int i = 0; i < 50; ++i) warn_duplicate_ids(&collected, "T" + std::to_string(i % 10), 3, 1);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> types;
  for (const auto& [type, message] : collected.take()) types.push_back(type);
  std::sort(types.begin(), types.end());
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) expected.push_back("T" + std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(types, expected);
}

TEST(DuplicateIds, OutsideStatementsFivePrintThenOneSuppressionLine) {
  ::testing::internal::CaptureStderr();
  // No argument links these calls, so the tally lives outside them and must be unused when this
  // test starts.
  for (int i = 0; i < 7; ++i) warn_duplicate_ids(nullptr, "T" + std::to_string(i), 2, 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += "\twarning: " + duplicate_id_message(1, "T" + std::to_string(i)) + "\n";
  expected += "warning: further duplicate-id warnings suppressed.\n";
  EXPECT_EQ(err, expected);
  // Reaching the stderr limit does not silence a collector.
  DuplicateIdCollector later;
  warn_duplicate_ids(&later, "After", 3, 1);
  EXPECT_EQ(later.take().size(), 1u);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
