/*
 * Drives a parse cache from outside and judges it by its counters and by the queries it hands
 * back. The tests feed statement texts to parse(), then read parses() to see how often real
 * parsing happened and size() or contains() to see what was kept. Those that parse build their own
 * cache, so counts start from nothing. The last one shares a single cache between threads and
 * compares the answers with direct parses.
 */
#include "graph/languages/cypher/semantic/parse_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/parser/statement.hpp"

namespace tessel::graph::languages::cypher {
namespace {

std::string text_number(int k) { return "MATCH (n:L" + std::to_string(k) + ") WHERE n.x > " + std::to_string(k) + " RETURN n"; }

TEST(CypherParseCache, HitReturnsAnEqualQueryWithoutParsing) {
  ParseCache cache;
  const auto first = cache.parse("MATCH (n) RETURN n");
  const auto second = cache.parse("MATCH (n) RETURN n");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->query == second->query);
  // Both copies share the one bound statement made by the parse.
  EXPECT_EQ(first->bound.get(), second->bound.get());
  EXPECT_EQ(cache.parses(), 1u);
}

TEST(CypherParseCache, CaseAndBlanksMakeDifferentKeys) {
  ParseCache cache;
  ASSERT_TRUE(cache.parse("MATCH (n) RETURN n"));
  ASSERT_TRUE(cache.parse("match (n) return n"));
  ASSERT_TRUE(cache.parse("MATCH (n)  RETURN n"));
  EXPECT_EQ(cache.parses(), 3u);
  EXPECT_EQ(cache.size(), 3u);
}

// Texts 0 to 256 are 257 distinct keys, one more than the 256 entries kept, so storing the last
// drops text 0 alone. Each text is parsed once, so insertion order and last-use order coincide
// here.
TEST(CypherParseCache, OldestEntryIsForgottenFirst) {
  ParseCache cache;
  for (int k = 0; k < 257; ++k) ASSERT_TRUE(cache.parse(text_number(k)));
  EXPECT_EQ(cache.size(), 256u);
  EXPECT_FALSE(cache.contains(text_number(0)));
  EXPECT_TRUE(cache.contains(text_number(1)));
  EXPECT_TRUE(cache.contains(text_number(256)));
}

// The missing parenthesis makes the parse fail, and the same text counts as a new parse on all
// three tries.
TEST(CypherParseCache, FailuresAreNotKept) {
  ParseCache cache;
  for (int k = 0; k < 3; ++k) {
    const auto r = cache.parse("MATCH (n RETURN n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "cypher_syntax");
  }
  EXPECT_EQ(cache.parses(), 3u);
  EXPECT_EQ(cache.size(), 0u);
}

TEST(CypherParseCache, ChangingACopyLeavesTheCachedQuery) {
  ParseCache cache;
  auto mine = cache.parse("MATCH (n) RETURN n");
  ASSERT_TRUE(mine);
  // Emptying the returned query must not reach the stored one, or the next hit would format as an
  // empty statement.
  mine->query.clauses.clear();
  mine->query.explain = true;
  const auto again = cache.parse("MATCH (n) RETURN n");
  ASSERT_TRUE(again);
  EXPECT_EQ(format_query(again->query), "MATCH (n) RETURN n");
}

TEST(CypherParseCache, KeyIsTheZeroKeyedHashOfTheTextAndAMarker) {
  EXPECT_NE(ParseCache::key_of("a"), ParseCache::key_of("a\xff"));
  EXPECT_EQ(ParseCache::key_of("MATCH (n) RETURN n"), ParseCache::key_of(std::string("MATCH (n) RETURN n")));
}

TEST(CypherParseCache, EightThreadsShareTheCache) {
  ParseCache cache;
  std::vector<std::string> texts;
  for (int k = 0; k < 300; ++k) texts.push_back(text_number(k));
  std::vector<std::string> expected;
  for (const auto& t : texts) expected.push_back(format_query(*parse_statement(t)));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (std::size_t k = 0; k < texts.size(); ++k) {
          // 7 shares no factor with 300, so a round visits each text exactly once, while the
          // thread and round offsets make threads meet different texts at the same moment. With
          // 300 texts for 256 places, entries keep being dropped and parsed again.
          const std::size_t i = (k * 7 + static_cast<std::size_t>(t) * 31 + static_cast<std::size_t>(round)) % texts.size();
          const auto q = cache.parse(texts[i]);
          if (!q || format_query(q->query) != expected[i]) wrong.fetch_add(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(cache.size(), 256u);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
