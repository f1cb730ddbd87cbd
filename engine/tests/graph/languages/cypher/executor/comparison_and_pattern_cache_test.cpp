#include <gtest/gtest.h>

#include <re2/re2.h>

#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datatypes/value_test_support.hpp"
#include "executor_test_support.hpp"
#include "graph/languages/cypher/executor/expression/comparison.hpp"
#include "graph/languages/cypher/executor/expression/regex_cache.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

using cypher::testing::case_name;

struct ComparisonCase {
  const char* name;
  Value left;
  ComparisonOp op;
  Value right;
  // "true", "false", "null", or "error: " and the message.
  std::string expected;
};
void PrintTo(const ComparisonCase& c, std::ostream* os) { *os << c.name; }

std::string answer_of(const Outcome<std::optional<bool>>& answer) {
  if (!answer) return "error: " + answer.error();
  if (!answer->has_value()) return "null";
  return **answer ? "true" : "false";
}

Value list(std::vector<Value> items) { return Value::list(std::move(items)); }
Value text(const char* s) { return Value::string(s); }

using datatypes::testing::kNaN;

class Comparisons : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(Comparisons, AnswerThreeValued) {
  const ComparisonCase& c = GetParam();
  EXPECT_EQ(answer_of(evaluate_comparison(c.left, c.op, c.right)), c.expected);
}

using enum ComparisonOp;

INSTANTIATE_TEST_SUITE_P(
    Operators, Comparisons,
    ::testing::Values(
        ComparisonCase{"null_equals_null", Value::null(), Equals, Value::null(), "null"},
        ComparisonCase{"less_than_null", Value::int64(1), LessThan, Value::null(), "null"},
        ComparisonCase{"null_matches_nothing", Value::null(), RegexMatch, text("x"), "null"},
        ComparisonCase{"integer_equals_float", Value::int64(1), Equals, Value::float64(1.0), "true"},
        ComparisonCase{"not_equal_keeps_null", list({Value::null()}), NotEquals, list({Value::int64(1)}), "null"},
        ComparisonCase{"not_equal", text("a"), NotEquals, text("b"), "true"},
        ComparisonCase{"number_and_text_do_not_order", Value::int64(1), LessThan, text("a"), "null"},
        ComparisonCase{"nan_orders_false", Value::float64(1.0), LessThan, Value::float64(kNaN), "false"},
        ComparisonCase{"nan_not_greater_or_equal", Value::float64(kNaN), GreaterThanEq, Value::int64(1), "false"},
        ComparisonCase{"lists_lexicographic", list({Value::int64(1), Value::int64(2)}), LessThan,
                       list({Value::int64(1), Value::int64(3)}), "true"},
        ComparisonCase{"list_with_null_does_not_order", list({Value::int64(1), Value::null()}), LessThan,
                       list({Value::int64(1), Value::int64(3)}), "null"},
        ComparisonCase{"less_or_equal_at_equality", Value::int64(2), LessThanEq, Value::float64(2.0), "true"},
        ComparisonCase{"greater_than_texts", text("b"), GreaterThan, text("a"), "true"},
        ComparisonCase{"regex_must_cover_the_text", text("abc"), RegexMatch, text("b"), "false"},
        ComparisonCase{"regex_covering_pattern", text("abc"), RegexMatch, text(".*b.*"), "true"},
        ComparisonCase{"regex_alternation_covers_whole", text("abx"), RegexMatch, text("a|abx"), "true"},
        ComparisonCase{"regex_on_a_number", Value::int64(42), RegexMatch, text("4."), "false"},
        ComparisonCase{"regex_unbalanced", text("x"), RegexMatch, text("ab("),
                       "error: Invalid regular expression 'ab(': missing ): ab("},
        // Closing the wrapping group early must neither be accepted nor turn the match into a prefix test.
        ComparisonCase{"regex_cannot_escape_the_anchors", text("axxx"), RegexMatch, text("a)|(b"),
                       "error: Invalid regular expression 'a)|(b': unexpected ): a)|(b"},
        // A pattern that backtracking engines take exponential time over answers at once.
        ComparisonCase{"regex_pathological_pattern_is_linear", Value::string(std::string(64, 'a') + "!"),
                       RegexMatch, text("(a+)+b"), "false"}),
    [](const auto& info) { return case_name(info.param.name); });

TEST(SharedPatternCache, EvictsTheOldestInsertionEvenWhenItWasJustUsed) {
  // Texts no other test uses, so that the process-wide cache starts without them.
  const auto pattern = [](std::size_t i) { return "eviction-" + std::to_string(i) + "-[a-z]+"; };
  const auto first = compiled_pattern_cache_get(pattern(0));
  ASSERT_TRUE(first.has_value()) << first.error();
  for (std::size_t i = 1; i < kSharedPatternCapacity; ++i) ASSERT_TRUE(compiled_pattern_cache_get(pattern(i)));
  // A hit does not refresh the entry's place in the queue.
  const auto hit = compiled_pattern_cache_get(pattern(0));
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->get(), first->get());
  ASSERT_TRUE(compiled_pattern_cache_get(pattern(kSharedPatternCapacity)));
  const auto again = compiled_pattern_cache_get(pattern(0));
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(again->get(), first->get()) << "the 129th text should have evicted the first";
}

TEST(SharedPatternCache, RefusesPatternsPastTheCompiledSizeLimitEveryTime) {
  const std::string huge = "(?:" + std::string(200, 'x') + "){1000}";
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto compiled = compiled_pattern_cache_get(huge);
    ASSERT_FALSE(compiled.has_value());
    EXPECT_NE(compiled.error().find("too large"), std::string::npos) << compiled.error();
  }
}

TEST(SharedPatternCache, ThreadsAskingForOneNewTextShareOneEntry) {
  const std::string pattern = "shared-by-threads-[0-9]+";
  std::vector<std::shared_ptr<const re2::RE2>> got(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] {
      auto compiled = compiled_pattern_cache_get(pattern);
      if (compiled) got[i] = *compiled;
    });
  }
  for (std::thread& t : threads) t.join();
  const auto cached = compiled_pattern_cache_get(pattern);
  ASSERT_TRUE(cached.has_value());
  for (const auto& compiled : got) {
    ASSERT_NE(compiled, nullptr);
    EXPECT_TRUE(re2::RE2::FullMatch("shared-by-threads-42", *compiled));
  }
  // Later callers all receive the one entry the map kept.
  EXPECT_EQ(compiled_pattern_cache_get(pattern)->get(), cached->get());
}

TEST(ThreadPatternCache, RecompilesAnEvictedPatternAndStillAnswers) {
  // Nine patterns in turn on this thread push the first out of its list; its next use goes through the shared
  // cache again and must answer as before.
  for (std::size_t round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i <= kThreadPatternCapacity; ++i) {
      const std::string pattern = "t" + std::to_string(i) + "[0-9]*";
      const auto yes = regex_full_match(pattern, "t" + std::to_string(i) + "123");
      const auto no = regex_full_match(pattern, "x" + std::to_string(i));
      ASSERT_TRUE(yes.has_value() && no.has_value());
      EXPECT_TRUE(*yes);
      EXPECT_FALSE(*no);
    }
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::expression
