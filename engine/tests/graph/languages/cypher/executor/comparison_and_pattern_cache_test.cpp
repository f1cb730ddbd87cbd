/*
 * Tests three-valued comparison and the two layers that keep compiled regular expressions. A
 * RegexCache holds compiled patterns up to a fixed capacity, and a StatementPatterns sits in front
 * of it with a limited number of slots for one statement. Comparisons and the regex helpers take a
 * pointer to the StatementPatterns, which may be null, as may its own pointer to the cache. The
 * cache tests read size() and compilations() to tell a stored answer from a fresh compilation, and
 * some run several threads against one cache or one statement.
 */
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

// One comparison with its operands already built as values, so no query text is parsed here. The
// four possible answers share one string field, which lets a single assertion cover them.
struct ComparisonCase {
  const char* name;
  Value left;
  ComparisonOp op;
  Value right;
  // "true", "false", "null", or "error: " and the message.
  std::string expected;
};
void PrintTo(const ComparisonCase& c, std::ostream* os) { *os << c.name; }

// Flattens the two nested layers into one string. The error has to be tested first, because the
// optional can be read only when the outcome holds one, and the optional has to be tested before
// the second dereference.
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
  RegexCache cache;
  // The patterns object is given the cache's address, so it is declared second and destroyed
  // first.
  StatementPatterns patterns(&cache);
  EXPECT_EQ(answer_of(evaluate_comparison(c.left, c.op, c.right, &patterns)), c.expected);
  // A second use answers from the statement's patterns; without them, the pattern is compiled for the use alone.
  EXPECT_EQ(answer_of(evaluate_comparison(c.left, c.op, c.right, &patterns)), c.expected);
  EXPECT_EQ(answer_of(evaluate_comparison(c.left, c.op, c.right, nullptr)), c.expected);
}

using enum ComparisonOp;

// Nulls inside lists decide several rows: [1, null] < [1, 3] ties on the first items, then meets
// null against 3 and answers null. [null] <> [1] is null too, since negating an unknown leaves it
// unknown. NaN differs from null here, as ordering it against a number gives false. Regex rows
// need the whole text covered: "b" fails on "abc", while "a|abx" matches "abx" through its second
// branch even though the first already matches a prefix.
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

// Eviction follows insertion order, not recency of use. The steps depend on each other: fill the
// cache exactly, touch the oldest entry, add one more text, then ask for the oldest again.
TEST(RegexCache, EvictsTheOldestInsertionEvenWhenItWasJustUsed) {
  RegexCache cache;
  const auto pattern = [](std::size_t i) { return "eviction-" + std::to_string(i) + "-[a-z]+"; };
  // Keeping this result until the end keeps the first compiled object alive after its eviction.
  // Its address therefore cannot be reused by the recompiled pattern, which is what makes the
  // later pointer inequality meaningful.
  const auto first = cache.get(pattern(0));
  ASSERT_TRUE(first.has_value()) << first.error();
  // Starts at 1 because pattern 0 is already in, so the loop ends with the cache full and nothing
  // evicted.
  for (std::size_t i = 1; i < RegexCache::kCapacity; ++i) ASSERT_TRUE(cache.get(pattern(i)));
  // A hit does not refresh the entry's place in the queue.
  const auto hit = cache.get(pattern(0));
  ASSERT_TRUE(hit.has_value());
  // The same pointer and an unchanged compilation count show together that this was a hit.
  EXPECT_EQ(hit->get(), first->get());
  EXPECT_EQ(cache.compilations(), RegexCache::kCapacity);
  // One text beyond capacity: the size stays at kCapacity, so an entry has to leave.
  ASSERT_TRUE(cache.get(pattern(RegexCache::kCapacity)));
  EXPECT_EQ(cache.size(), RegexCache::kCapacity);
  const auto again = cache.get(pattern(0));
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(again->get(), first->get()) << "the 129th text should have evicted the first";
  // kCapacity compilations filled the cache, one more came from the extra text, and the last from
  // compiling pattern 0 again.
  EXPECT_EQ(cache.compilations(), RegexCache::kCapacity + 2);
}

TEST(RegexCache, RefusesPatternsPastTheCompiledSizeLimitEveryTime) {
  RegexCache cache;
  // The pattern is short to write but expands to 200 * 1000 = 200,000 literal characters. RE2
  // accepts a repeat count of 1000, so the refusal comes from the size of the compiled program and
  // not from the syntax.
  const std::string huge = "(?:" + std::string(200, 'x') + "){1000}";
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto compiled = cache.get(huge);
    ASSERT_FALSE(compiled.has_value());
    EXPECT_NE(compiled.error().find("too large"), std::string::npos) << compiled.error();
  }
  // A refused pattern takes up no entry, so the second attempt compiles again and the count
  // reaches 2.
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.compilations(), 2u);
}

TEST(RegexCache, ThreadsAskingForOneNewTextShareOneEntry) {
  RegexCache cache;
  const std::string pattern = "shared-by-threads-[0-9]+";
  // Sized up front so that the elements never move. Each thread writes its own element, which
  // needs no lock.
  std::vector<std::shared_ptr<const re2::RE2>> got(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The index is captured by value because the loop variable changes while threads run. The
    // captures by reference stay valid because the threads are joined before those objects go out
    // of scope.
    threads.emplace_back([&, i] {
      auto compiled = cache.get(pattern);
      // A failed compilation leaves the slot null, and the main thread reports it below. A fatal
      // assertion inside the thread would only return from the lambda.
      if (compiled) got[i] = *compiled;
    });
  }
  // Joining comes before any read of got, since it is what makes the threads' writes visible here.
  for (std::thread& t : threads) t.join();
  const auto cached = cache.get(pattern);
  ASSERT_TRUE(cached.has_value());
  for (const auto& compiled : got) {
    ASSERT_NE(compiled, nullptr);
    EXPECT_TRUE(re2::RE2::FullMatch("shared-by-threads-42", *compiled));
  }
  // The number of compilations is deliberately not asserted, because threads that miss at the same
  // moment may each compile. What must hold is that one entry remains.
  EXPECT_EQ(cache.size(), 1u);
  // Later callers all receive the one entry the map kept.
  EXPECT_EQ(cache.get(pattern)->get(), cached->get());
}

TEST(RegexCache, TwoCachesShareNothing) {
  RegexCache first;
  RegexCache second;
  StatementPatterns on_first(&first);
  StatementPatterns on_second(&second);
  // Both statements use the same pattern text, so a shared store would show up as an entry in the
  // second cache, or as a missing compilation at the end.
  ASSERT_TRUE(regex_full_match(&on_first, "own-[0-9]+", "own-1").value());
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(second.size(), 0u);
  ASSERT_FALSE(regex_full_match(&on_second, "own-[0-9]+", "own-x").value());
  EXPECT_EQ(first.compilations(), 1u);
  EXPECT_EQ(second.compilations(), 1u);
}

// A statement asks the engine's cache once for each of its first texts, and on every use for texts past its
// slots; every answer stays right either way, on every thread.
TEST(StatementPatterns, ResolveEachOfTheirTextsOnceAndAskTheEngineForTheRest) {
  RegexCache cache;
  const auto pattern = [](std::size_t i) { return "s" + std::to_string(i) + "[0-9]*"; };
  // Two texts more than the slots can hold, so both paths run: answers from a slot and answers
  // from the engine's cache.
  const std::size_t texts = StatementPatterns::kSlots + 2;
  const auto check_all = [&](StatementPatterns& patterns) {
    // The first round meets new texts and the later rounds repeat them, giving nine uses of each
    // text per call.
    for (std::size_t round = 0; round < 3; ++round) {
      for (std::size_t i = 0; i < texts; ++i) {
        // For i = 1 the pattern is "s1[0-9]*": it covers "s142", does not match "x1", and is found
        // inside "-s1-", where a full match would fail.
        EXPECT_TRUE(regex_full_match(&patterns, pattern(i), "s" + std::to_string(i) + "42").value());
        EXPECT_FALSE(regex_full_match(&patterns, pattern(i), "x" + std::to_string(i)).value());
        EXPECT_TRUE(regex_search(&patterns, pattern(i), "-s" + std::to_string(i) + "-").value());
      }
    }
  };
  {
    StatementPatterns statement(&cache);
    check_all(statement);
  }
  // Texts past the slots are asked for again on each use, yet they add no compilations, because
  // the engine's cache still holds them.
  EXPECT_EQ(cache.compilations(), texts);
  EXPECT_EQ(cache.size(), texts);
  // Threads of one statement sharing its patterns: however their first uses interleave, the answers hold and
  // the engine keeps one entry per text.
  {
    // A fresh cache makes the threads race on first use; the one above already holds every text.
    RegexCache shared;
    StatementPatterns statement(&shared);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back([&] { check_all(statement); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(shared.size(), texts);
  }
  // A later statement finds every text in the engine's cache.
  StatementPatterns later(&cache);
  check_all(later);
  EXPECT_EQ(cache.compilations(), texts);
  // Without an engine cache the answers are the same.
  StatementPatterns alone(nullptr);
  check_all(alone);
  // The search returns RE2's message alone, while the full match below puts the pattern text in
  // front of it. That last call also passes no StatementPatterns at all.
  const auto refused = regex_search(&alone, "ab(", "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "missing ): ab(");
  EXPECT_EQ(regex_full_match(nullptr, "ab(", "x").error(), "Invalid regular expression 'ab(': missing ): ab(");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::expression
