#include <gtest/gtest.h>

#include "graph/dir_graph/duplicate_ids.hpp"

namespace tessel::graph::dir_graph {
namespace {

TEST(DuplicateIds, MessageCountsTheSurplusRows) {
  DuplicateIdCollectorScope scope;
  warn_duplicate_ids("T", 10, 10);
  warn_duplicate_ids("T", 10, 7);
  warn_duplicate_ids("T", 10, 7);
  warn_duplicate_ids("U", 10, 7);
  auto warnings = take_duplicate_id_warnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].second,
            "3 duplicate id(s) on type 'T' \u2014 `MATCH (n {id: \u2026})` returns only one node per id. ids must be "
            "unique: MERGE on the id alone, or dedupe the input.");
  EXPECT_EQ(warnings[1].first, "U");
}

TEST(DuplicateIds, NestedStatementsCollectTheirOwnWarnings) {
  DuplicateIdCollectorScope outer;
  warn_duplicate_ids("Outer", 2, 1);
  {
    DuplicateIdCollectorScope inner;
    warn_duplicate_ids("Inner", 2, 1);
    auto inner_warnings = take_duplicate_id_warnings();
    ASSERT_EQ(inner_warnings.size(), 1u);
    EXPECT_EQ(inner_warnings[0].first, "Inner");
  }
  auto outer_warnings = take_duplicate_id_warnings();
  ASSERT_EQ(outer_warnings.size(), 1u);
  EXPECT_EQ(outer_warnings[0].first, "Outer");
}

TEST(DuplicateIds, OutsideStatementsFivePrintThenOneSuppressionLine) {
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 7; ++i) warn_duplicate_ids("T" + std::to_string(i), 2, 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += "\twarning: " + duplicate_id_message(1, "T" + std::to_string(i)) + "\n";
  expected += "warning: further duplicate-id warnings suppressed.\n";
  EXPECT_EQ(err, expected);
  DuplicateIdCollectorScope later;
  warn_duplicate_ids("After", 3, 1);
  EXPECT_EQ(take_duplicate_id_warnings().size(), 1u);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
