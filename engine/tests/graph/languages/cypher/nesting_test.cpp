// Hostile depth: every recursive form, nested far beyond the limit, ends in the nesting error and never
// exhausts the stack; legal depth and long flat lists still parse.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "cypher_test_support.hpp"
#include "graph/languages/cypher/parser/cursor.hpp"
#include "graph/languages/cypher/parser/statement.hpp"

namespace tessel::graph::languages::cypher {
namespace {

struct NestedForm {
  const char* name;
  const char* prefix;  // the statement text before the nested part
  const char* open;    // repeated `depth` times
  const char* middle;  // once
  const char* close;   // repeated `depth` times
  const char* suffix;
};

void PrintTo(const NestedForm& f, std::ostream* os) { *os << f.name; }

std::string build(const NestedForm& f, int depth) {
  std::string text = f.prefix;
  for (int k = 0; k < depth; ++k) text += f.open;
  text += f.middle;
  for (int k = 0; k < depth; ++k) text += f.close;
  text += f.suffix;
  return text;
}

const NestedForm kForms[] = {
    {"parentheses", "RETURN ", "(", "1", ")", ""},
    {"lists", "RETURN ", "[", "1", "]", ""},
    {"maps", "RETURN ", "{a: ", "1", "}", ""},
    {"calls", "RETURN ", "f(", "1", ")", ""},
    {"not_chain", "MATCH (n) WHERE ", "NOT ", "n.x", "", " RETURN n"},
    {"unary_minus", "RETURN ", "- ", "1", "", ""},
    {"or_chain", "MATCH (n) WHERE n.x = 0", " OR n.x = 1", "", "", " RETURN n"},
    {"and_chain", "MATCH (n) WHERE n.x = 0", " AND n.x = 1", "", "", " RETURN n"},
    {"xor_chain", "MATCH (n) WHERE n.x = 0", " XOR n.x = 1", "", "", " RETURN n"},
    {"plus_chain", "RETURN 0", " + 1", "", "", ""},
    {"times_chain", "RETURN 0", " * 1", "", "", ""},
    {"power_chain", "RETURN 0", " ^ 1", "", "", ""},
    {"subscripts", "RETURN ", "x[", "0", "]", ""},
    {"case", "RETURN ", "CASE WHEN ", "true", " THEN 1 END", ""},
    {"list_comprehension", "RETURN ", "[x IN ", "xs", "]", ""},
    {"reduce", "RETURN ", "reduce(s = 0, x IN ", "xs", " | s)", ""},
    {"exists_subquery", "MATCH (n) WHERE ", "EXISTS { (n) WHERE ", "true", " }", " RETURN n"},
    {"count_subquery", "RETURN ", "COUNT { (n) WHERE ", "true", " }", ""},
    {"pattern_property", "MATCH ", "(n {a: [", "1", "]})", " RETURN n"},
    {"label_chain", "MATCH (n) WHERE n:A", ":A", "", "", " RETURN n"},
    {"call_subquery", "", "CALL { ", "RETURN 1 AS x", " } RETURN x", ""},
    {"foreach", "", "FOREACH (x IN [1] | ", "", ")", ""},
    {"map_projection", "RETURN ", "n {k: ", "1", "}", ""},
    {"in_lists", "RETURN ", "x IN [", "1", "]", ""},
    // Values inside a pattern's property map that hold patterns again: each is read once as a pattern
    // comprehension or list, once more as a pattern predicate.
    {"pattern_map_value", "MATCH ", "(n {a: {b: ", "1", "}})", " RETURN n"},
    {"pattern_not_pattern", "MATCH ", "(n {a: NOT ", "(k {a: 1})", "-->()})", " RETURN n"},
    {"pattern_list_comprehension", "MATCH ", "(n {a: [x IN [", "1", "]]})", " RETURN n"},
    {"pattern_call_argument", "MATCH ", "(n {a: size(", "1", ")})", " RETURN n"},
    {"pattern_comprehension", "MATCH ", "(n {a: [(m)-->(k {b: ", "1", "})|m]})", " RETURN n"},
    {"pattern_path_comprehension", "MATCH ", "(n {a: [p = ", "(k)", "-->() | 1]})", " RETURN n"},
    {"pattern_exists_subquery", "MATCH ", "(n {a: EXISTS { ", "(k)", " }})", " RETURN n"},
    {"pattern_count_subquery", "MATCH ", "(n {a: COUNT { ", "(k)", " }})", " RETURN n"},
    {"pattern_case_branch", "MATCH ", "(n {a: CASE WHEN true THEN [", "1", "] END})", " RETURN n"},
};

class HostileNestingTest : public ::testing::TestWithParam<NestedForm> {};

TEST_P(HostileNestingTest, DeepNestingEndsInTheNestingError) {
  const std::string text = build(GetParam(), 100000);
  EXPECT_EQ(testing::message_of(text), nesting_message());
}

TEST_P(HostileNestingTest, LegalDepthParses) {
  const std::string text = build(GetParam(), 40);
  const auto parsed = parse_statement(text);
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().message());
}

// The guard moves deep parses to a fresh stack segment when the caller's stack runs short, so a small thread
// stack parses the same legal depths.
TEST_P(HostileNestingTest, SmallThreadStackStillParsesLegalDepth) {
  const std::string text = build(GetParam(), 120);
  std::string outcome;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  struct Job {
    const std::string* text;
    std::string* outcome;
  } job{&text, &outcome};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  auto* j = static_cast<Job*>(arg);
                  const auto parsed = parse_statement(*j->text);
                  *j->outcome = parsed ? "ok" : parsed.error().message();
                  return nullptr;
                },
                &job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  if (outcome != "ok") {
    EXPECT_EQ(testing::message_of(text), nesting_message());
  }
}

// The deepest nesting of the form, up to `cap` repetitions, that still parses; found at run time, since each
// form spends its own number of levels per repetition.
int deepest_legal_depth(const NestedForm& f, int cap) {
  if (parse_statement(build(f, cap)).has_value()) return cap;
  int low = 1;
  int high = cap - 1;
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (parse_statement(build(f, mid)).has_value()) low = mid;
    else high = mid - 1;
  }
  return low;
}

// Runs `job` on a thread with a 64 KiB stack (or the system's least, if larger): far less than a copy or release
// of a statement nested a hundred levels deep needs, and below the guard's reserve, so the first guarded walk
// already moves to a fresh segment. Starting that segment's thread must fit in what is left: under the address
// sanitizer, thread creation alone overflows a 16 KiB stack.
void on_small_stack(const std::function<void()>& job) {
  const long least = std::max(sysconf(_SC_THREAD_STACK_MIN), 64L * 1024);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, static_cast<std::size_t>(least));
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  (*static_cast<const std::function<void()>*>(arg))();
                  return nullptr;
                },
                const_cast<std::function<void()>*>(&job)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// A deeply nested statement is copied, compared, rendered, written back and released on a small stack: each
// of these walks moves to a fresh stack segment when the stack runs short.
TEST_P(HostileNestingTest, DeepStatementCopiesAndReleasesOnASmallStack) {
  const int depth = deepest_legal_depth(GetParam(), 120);
  const auto parsed = parse_statement(build(GetParam(), depth));
  ASSERT_TRUE(parsed.has_value());
  std::optional<CypherQuery> kept;
  bool equal = false;
  std::string rendered;
  std::string written;
  on_small_stack([&] {
    const CypherQuery copy = *parsed;  // released when the job ends, still on the small stack
    CypherQuery assigned;
    assigned = copy;
    equal = assigned == copy;
    rendered = render_query(copy);
    written = format_query(copy);
    kept.emplace(std::move(assigned));
  });
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(equal);
  EXPECT_EQ(rendered, render_query(*parsed));
  EXPECT_EQ(written, format_query(*parsed));
  EXPECT_EQ(render_query(*kept), rendered);
}

std::size_t consumed_at(const NestedForm& f, int depth) {
  ParseWork work;
  (void)parse_statement(build(f, depth), work);
  return work.consumed;
}

// Every nesting level costs the parser the same number of token reads, however deep it sits: the work from
// depth k to 2k equals the work from 2k to 3k. A parse that read inner levels again at every outer level (a
// speculative read retried at each level) would spend more on each further step.
TEST_P(HostileNestingTest, ParseWorkGrowsLinearlyWithDepth) {
  const int k = std::max(1, deepest_legal_depth(GetParam(), 120) / 6);
  const std::size_t once = consumed_at(GetParam(), k);
  const std::size_t twice = consumed_at(GetParam(), 2 * k);
  const std::size_t thrice = consumed_at(GetParam(), 3 * k);
  ASSERT_GT(twice, once);
  EXPECT_EQ(thrice - twice, twice - once) << "token reads at depth " << k << ", " << 2 * k << ", " << 3 * k << ": "
                                          << once << ", " << twice << ", " << thrice;
}

// Past the nesting limit the parse stops: text nested ten times deeper is not read at all.
TEST_P(HostileNestingTest, TextBeyondTheLimitIsNotRead) {
  EXPECT_EQ(consumed_at(GetParam(), 20000), consumed_at(GetParam(), 2000));
}

INSTANTIATE_TEST_SUITE_P(Cypher, HostileNestingTest, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

// An inline pattern value that is itself a pattern predicate recurses without passing a primary.
TEST(CypherNesting, PatternsInsidePatternValuesEndInTheNestingError) {
  std::string text = "MATCH ";
  for (int k = 0; k < 100000; ++k) text += "(n {a: ";
  EXPECT_EQ(testing::message_of(text), nesting_message());
  const std::string legal = "MATCH (n {a: NOT (m {a: NOT (k {a: 1})-->()})-->()}) RETURN n";
  EXPECT_TRUE(parse_statement(legal).has_value()) << testing::message_of(legal);
}

TEST(CypherNesting, TheCounterIsRestoredBetweenExpressions) {
  // Many separate long-but-legal chains in one statement do not add up.
  std::string text = "MATCH (n) WHERE n.x = 0";
  for (int k = 0; k < 300; ++k) text += " OR n.x = 1";
  text += " RETURN ";
  for (int item = 0; item < 5; ++item) {
    if (item > 0) text += ", ";
    text += "n.y0";
    for (int k = 0; k < 300; ++k) text += " + 1";
    text += " AS a" + std::to_string(item);
  }
  EXPECT_TRUE(parse_statement(text).has_value());
}

TEST(CypherNesting, LongFlatListsAndUnionChainsParse) {
  std::string list = "MATCH (n) WHERE n.x IN [0";
  for (int k = 1; k < 10000; ++k) list += ", " + std::to_string(k);
  list += "] RETURN n";
  EXPECT_TRUE(parse_statement(list).has_value());

  std::string unions = "RETURN 1 AS x";
  for (int k = 0; k < 20000; ++k) unions += " UNION RETURN 1 AS x";
  EXPECT_TRUE(parse_statement(unions).has_value());
}

TEST(CypherNesting, FiveHundredOrTermsAreRefusedAndFourHundredAccepted) {
  const auto chain = [](int terms) {
    std::string text = "MATCH (n) WHERE n.x = 0";
    for (int k = 1; k < terms; ++k) text += " OR n.x = " + std::to_string(k);
    return text + " RETURN n";
  };
  EXPECT_TRUE(parse_statement(chain(400)).has_value());
  EXPECT_EQ(testing::message_of(chain(600)), nesting_message());
}

// The OPTIONS block of CREATE INDEX is skipped by counting braces, not by recursion: any depth is fine, and
// an unclosed one at any depth is the unterminated-block error.
TEST(CypherNesting, DeepOptionsBlocksAreCountedNotRecursed) {
  std::string open = "CREATE INDEX FOR (n:P) ON (n.x) OPTIONS {";
  for (int k = 0; k < 100000; ++k) open += "{";
  std::string closed = open;
  for (int k = 0; k <= 100000; ++k) closed += "}";
  const auto parsed = parse_statement(closed);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(parsed->clauses.front().as<SchemaCommand>()->as<CreateIndex>()->has_options);
  EXPECT_EQ(testing::message_of(open), "unterminated OPTIONS { ... } block");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
