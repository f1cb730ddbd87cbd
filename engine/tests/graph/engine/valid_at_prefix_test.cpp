/*
 * Rewrites Cypher statements for a valid_at argument and compares the resulting text or the
 * refusal. valid_at_prefix_statement puts a FOR VALID_TIME context in front of the statement; it
 * refuses an argument that is neither 'all' nor an instant, and a statement that opens with a
 * context of its own, which Engine::sets_own_context reports. Parses go through the engine's parse
 * cache, whose count shows how often a text was parsed. That count belongs to one engine, so the
 * tests that check it build a fresh engine and ask in a fixed order.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

#include "graph/engine/engine.hpp"
#include "graph/engine/valid_at_literal.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"

namespace tessel::graph::engine {
namespace {

// One call and its outcome: rows that expect a rewrite leave `refused` at false, and `answer` is
// then compared with the value instead of the error.
struct ValidAtCase {
  const char* name;
  std::optional<std::string> valid_at;
  std::string statement;
  std::string answer;  // the rewritten statement, or the refusal's text
  bool refused = false;
};
void PrintTo(const ValidAtCase& c, std::ostream* os) { *os << c.name; }

// Shared tail of the refusal for an argument that is no instant; the rows put the argument in
// front, quoted as it was given.
constexpr const char* kNotAnInstant =
    " (STRING) is not a date, a local datetime, a zoned datetime or an ISO date/datetime string";

class ValidAtPrefix : public ::testing::TestWithParam<ValidAtCase> {};

TEST_P(ValidAtPrefix, PrefixesOrRefusesWithItsText) {
  const auto& c = GetParam();
  Engine engine;
  const auto rewritten = valid_at_prefix_statement(engine, c.statement, c.valid_at);
  if (c.refused) {
    ASSERT_FALSE(rewritten.has_value()) << *rewritten;
    EXPECT_EQ(rewritten.error(), c.answer);
  } else {
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
    EXPECT_EQ(*rewritten, c.answer);
  }
}

// An accepted instant is written out in normal form rather than copied: 01:30 at +02:00 becomes
// 23:30 of the previous day in UTC, .25 becomes .250, and 20200630 gains its dashes. A bare date
// yields date(...) and a value with a time yields datetime(...). Out-of-range fields are refused,
// not rolled over, so 2021-02-29, in a year without a leap day, does not turn into 1 March.
INSTANTIATE_TEST_SUITE_P(
    Forms, ValidAtPrefix,
    ::testing::Values(
        ValidAtCase{"absent", std::nullopt, "RETURN 1", "RETURN 1"},
        ValidAtCase{"absent_keeps_a_statement_with_its_own_context", std::nullopt,
                    "FOR VALID_TIME ALL MATCH (n) RETURN n", "FOR VALID_TIME ALL MATCH (n) RETURN n"},
        ValidAtCase{"all_any_case_trimmed", " All ", "MATCH (n) RETURN n", "FOR VALID_TIME ALL MATCH (n) RETURN n"},
        ValidAtCase{"date", "2020-06-30", "MATCH (n) RETURN n",
                    "FOR VALID_TIME AS OF date('2020-06-30') MATCH (n) RETURN n"},
        ValidAtCase{"datetime", "2020-06-30T12:00:00", "RETURN 1",
                    "FOR VALID_TIME AS OF datetime('2020-06-30T12:00:00') RETURN 1"},
        ValidAtCase{"datetime_with_offset_as_utc", "2020-06-30T01:30:00+02:00", "RETURN 1",
                    "FOR VALID_TIME AS OF datetime('2020-06-29T23:30:00') RETURN 1"},
        ValidAtCase{"datetime_fraction", "2020-06-30T12:00:00.25", "RETURN 1",
                    "FOR VALID_TIME AS OF datetime('2020-06-30T12:00:00.250') RETURN 1"},
        ValidAtCase{"compact_date_written_out", "20200630", "RETURN 1",
                    "FOR VALID_TIME AS OF date('2020-06-30') RETURN 1"},
        ValidAtCase{"explain_statement_prefixed_whole", "2020-06-30", "EXPLAIN MATCH (n) RETURN n",
                    "FOR VALID_TIME AS OF date('2020-06-30') EXPLAIN MATCH (n) RETURN n"},
        ValidAtCase{"for_as_a_name_later_is_no_context", "all", "MATCH (for) RETURN for",
                    "FOR VALID_TIME ALL MATCH (for) RETURN for"},
        ValidAtCase{"day_out_of_range", "2021-02-29", "RETURN 1", std::string("valid_at: '2021-02-29'") + kNotAnInstant,
                    true},
        ValidAtCase{"month_out_of_range", "2020-13-01", "RETURN 1", std::string("valid_at: '2020-13-01'") + kNotAnInstant,
                    true},
        ValidAtCase{"hour_out_of_range", "2020-06-30T25:00:00", "RETURN 1",
                    std::string("valid_at: '2020-06-30T25:00:00'") + kNotAnInstant, true},
        ValidAtCase{"words_refused", "yesterday", "RETURN 1", std::string("valid_at: 'yesterday'") + kNotAnInstant,
                    true},
        // The argument's text never reaches the statement: a quote in it is refused, not spliced.
        ValidAtCase{"quote_cannot_enter_the_statement", "2020-06-30') RETURN 2 //", "RETURN 1",
                    std::string("valid_at: '2020-06-30') RETURN 2 //'") + kNotAnInstant, true},
        ValidAtCase{"own_context_and_all", "all", "FOR VALID_TIME ALL MATCH (n) RETURN n",
                    "the query already has a FOR … context and valid_at= adds another (FOR VALID_TIME ALL); a "
                    "statement takes one context, so drop one of them",
                    true},
        ValidAtCase{"own_context_after_profile", "2020-06-30", "PROFILE FOR VALID_TIME ALL MATCH (n) RETURN n",
                    "the query already has a FOR … context and valid_at= adds another (FOR VALID_TIME AS OF "
                    "date('2020-06-30')); a statement takes one context, so drop one of them",
                    true},
        ValidAtCase{"own_context_lower_case_after_explain", "2020-06-30T08:00:00",
                    "explain for valid_time all match (n) return n",
                    "the query already has a FOR … context and valid_at= adds another (FOR VALID_TIME AS OF "
                    "datetime('2020-06-30T08:00:00')); a statement takes one context, so drop one of them",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal quotes the context that valid_at would have added, so this text fits the argument
// 'all' alone; an instant would show its AS OF form instead.
std::string conflict_with_all() {
  return "the query already has a FOR … context and valid_at= adds another (FOR VALID_TIME ALL); a statement "
         "takes one context, so drop one of them";
}

// A statement whose own context is known from its records (it parses) or from its opening tokens alone (it
// tokenizes but does not parse), or that sets none (the words sit elsewhere, or it does not tokenize).
struct OwnContextCase {
  const char* name;
  std::string statement;
  // Independent of `parses`: 'FOR' alone opens a context but does not parse, and the same words
  // inside a string literal parse but open none.
  bool sets_context;
  bool parses;  // which reading answers: the records, or the tokens of a failed parse
};
void PrintTo(const OwnContextCase& c, std::ostream* os) { *os << c.name; }

class OwnContext : public ::testing::TestWithParam<OwnContextCase> {};

// The answer is read from the statement's one parse through the engine's parse cache, and decides whether
// valid_at is refused or prefixed.
TEST_P(OwnContext, IsReadFromTheParseAndDecidesTheValidAtPrefix) {
  const auto& c = GetParam();
  // This parse runs outside the engine, so it does not add to the engine's count below. The flag
  // in `work` has to be right even when the parse fails, as the rows with a context but no parse
  // show.
  languages::cypher::ParseWork work;
  const auto parsed = languages::cypher::parse_statement(c.statement, work);
  ASSERT_EQ(parsed.has_value(), c.parses) << (parsed ? std::string("parsed") : parsed.error().message());
  EXPECT_EQ(work.opens_with_context, c.sets_context);

  // A new engine starts the parse count at zero, so the two questions below account for the whole
  // of it.
  Engine engine;
  EXPECT_EQ(engine.sets_own_context(c.statement), c.sets_context);
  EXPECT_EQ(engine.sets_own_context(c.statement), c.sets_context) << "asked again, of the kept parse";
  // A parse that succeeds is kept and serves the second question; a failed one is never kept.
  EXPECT_EQ(engine.resources().parse_cache->parses(), c.parses ? 1u : 2u);

  const auto prefixed = valid_at_prefix_statement(engine, c.statement, "all");
  if (c.sets_context) {
    ASSERT_FALSE(prefixed.has_value()) << *prefixed;
    EXPECT_EQ(prefixed.error(), conflict_with_all());
  } else {
    ASSERT_TRUE(prefixed.has_value()) << prefixed.error();
    // The statement is appended unchanged whether or not it parses; for the empty one the expected
    // text is the prefix with its trailing blank.
    EXPECT_EQ(*prefixed, "FOR VALID_TIME ALL " + c.statement);
  }
}

// The rows cover all four pairings of context and parse. Where the parse fails, the opening tokens
// decide: mode words such as EXPLAIN are passed over, even two in a row, and a FOR after them
// counts, while a leading block comment, CALL or RETURN means no context. A text that cannot be
// tokenized gives none even though it starts with FOR.
INSTANTIATE_TEST_SUITE_P(
    Statements, OwnContext,
    ::testing::Values(
        OwnContextCase{"all", "FOR VALID_TIME ALL MATCH (n) RETURN n", true, true},
        OwnContextCase{"as_of", "For VALID_TIME AS OF date('2020-06-30') RETURN 1", true, true},
        OwnContextCase{"lower_case", "for valid_time all return 1", true, true},
        OwnContextCase{"after_blanks", " \t\r\n FOR\tVALID_TIME\nALL RETURN 1", true, true},
        OwnContextCase{"after_a_line_comment", "// a note\nFOR VALID_TIME ALL RETURN 1", true, true},
        OwnContextCase{"after_explain", "EXPLAIN FOR VALID_TIME ALL RETURN 1", true, true},
        OwnContextCase{"after_profile_lower_case", "profile for valid_time all return 1", true, true},
        OwnContextCase{"before_explain", "FOR VALID_TIME ALL EXPLAIN RETURN 1", true, true},
        OwnContextCase{"backquoted", "`for` VALID_TIME ALL RETURN 1", true, true},
        OwnContextCase{"after_two_modes", "PROFILE EXPLAIN For VALID_TIME ALL RETURN 1", true, false},
        OwnContextCase{"instant_not_constant", "FOR VALID_TIME AS OF 1 RETURN 1", true, false},
        OwnContextCase{"two_contexts", "FOR VALID_TIME ALL FOR VALID_TIME ALL RETURN 1", true, false},
        OwnContextCase{"word_alone", "FOR", true, false},
        OwnContextCase{"block_comment_later", "FOR VALID_TIME ALL /* c */ RETURN 1", true, false},
        OwnContextCase{"in_a_string", "RETURN 'FOR VALID_TIME ALL' AS s", false, true},
        OwnContextCase{"in_a_line_comment", "// FOR VALID_TIME ALL\nRETURN 1", false, true},
        OwnContextCase{"as_a_name_later", "MATCH (for) RETURN for", false, true},
        OwnContextCase{"as_a_parameter", "RETURN $for AS f", false, true},
        OwnContextCase{"inside_a_longer_word", "format RETURN 1", false, false},
        OwnContextCase{"after_a_block_comment", "/* c */ FOR VALID_TIME ALL RETURN 1", false, false},
        OwnContextCase{"in_a_subquery", "CALL { FOR VALID_TIME ALL RETURN 1 AS x } RETURN x", false, false},
        OwnContextCase{"after_union", "RETURN 1 AS x UNION FOR VALID_TIME ALL RETURN 1 AS x", false, false},
        OwnContextCase{"mode_alone", "EXPLAIN", false, false},
        OwnContextCase{"empty", "", false, false},
        OwnContextCase{"does_not_tokenize", "FOR 'unterminated", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A statement that parses under the added context is parsed once, as it runs: its own text is never read.
TEST(ValidAtPrefixParse, IsTheParseOfTheTextAsRun) {
  Engine engine;
  const std::string statement = "MATCH (n) WHERE n.name = 'for' RETURN n";
  const auto prefixed = valid_at_prefix_statement(engine, statement, "2020-06-30");
  ASSERT_TRUE(prefixed.has_value()) << prefixed.error();
  const auto& cache = *engine.resources().parse_cache;
  EXPECT_TRUE(cache.contains(*prefixed));
  // Finding the prefixed text in the cache, and not the original, shows which of the two was
  // parsed.
  EXPECT_FALSE(cache.contains(statement));
  // inspect is given the same text, so the kept parse answers it and the count stays at one.
  ASSERT_TRUE(engine.inspect(*prefixed).has_value());
  EXPECT_EQ(cache.parses(), 1u);
}

// A text over the statement ceiling is refused before any of it is read, so it sets no context however it
// begins: valid_at prefixes it and the engine refuses its length when it runs.
TEST(OwnContextOfALongText, IsNoneSinceTheTextIsNotRead) {
  // The string literal alone holds 4 << 20 = 4,194,304 characters, and the 28 characters around it
  // take the text past 4 MiB.
  const std::string statement = "FOR VALID_TIME ALL RETURN '" + std::string(std::size_t{4} << 20, 'x') + "'";
  Engine engine;
  // The same opening words in a short statement do set a context, so the length is what changes
  // the answer.
  EXPECT_FALSE(engine.sets_own_context(statement));
  const auto prefixed = valid_at_prefix_statement(engine, statement, "all");
  ASSERT_TRUE(prefixed.has_value()) << prefixed.error();
  // The result carries two contexts, for which a short statement would be refused. Just the start
  // is compared, as the rest is the long literal.
  EXPECT_TRUE(prefixed->starts_with("FOR VALID_TIME ALL FOR VALID_TIME ALL RETURN 'x"));
}

}  // namespace
}  // namespace tessel::graph::engine
