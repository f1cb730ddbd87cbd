#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "graph/engine/valid_at_literal.hpp"
#include "graph/languages/cypher/parser/context_prefix.hpp"

namespace tessel::graph::engine {
namespace {

struct ValidAtCase {
  const char* name;
  std::optional<std::string> valid_at;
  std::string statement;
  std::string answer;  // the rewritten statement, or the refusal's text
  bool refused = false;
};
void PrintTo(const ValidAtCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kNotAnInstant =
    " (STRING) is not a date, a local datetime, a zoned datetime or an ISO date/datetime string";

class ValidAtPrefix : public ::testing::TestWithParam<ValidAtCase> {};

TEST_P(ValidAtPrefix, PrefixesOrRefusesWithItsText) {
  const auto& c = GetParam();
  const auto rewritten = valid_at_prefix_statement(c.statement, c.valid_at);
  if (c.refused) {
    ASSERT_FALSE(rewritten.has_value()) << *rewritten;
    EXPECT_EQ(rewritten.error(), c.answer);
  } else {
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
    EXPECT_EQ(*rewritten, c.answer);
  }
}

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

TEST(StatementForPrefix, ReadsTheFirstTokenAfterExplainAndProfile) {
  using languages::cypher::statement_has_for_prefix;
  EXPECT_TRUE(statement_has_for_prefix("  FOR VALID_TIME ALL RETURN 1"));
  EXPECT_TRUE(statement_has_for_prefix("PROFILE EXPLAIN For VALID_TIME ALL RETURN 1"));
  EXPECT_TRUE(statement_has_for_prefix("// a note\nFOR VALID_TIME ALL RETURN 1"));
  EXPECT_FALSE(statement_has_for_prefix("RETURN 'FOR'"));
  EXPECT_FALSE(statement_has_for_prefix("format RETURN 1"));
  EXPECT_FALSE(statement_has_for_prefix(""));
  // A text that does not tokenize sets no context of its own.
  EXPECT_FALSE(statement_has_for_prefix("FOR 'unterminated"));
}

}  // namespace
}  // namespace tessel::graph::engine
