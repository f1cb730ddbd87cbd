#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "graph/engine/engine.hpp"
#include "tools/cypher_query.hpp"

namespace tessel::mcp::tools {
namespace {

struct ValidAtCase {
  const char* name;
  std::optional<std::string> valid_at;
  std::string query;
  std::optional<std::string> statement;  // none: refused
};
void PrintTo(const ValidAtCase& c, std::ostream* os) { *os << c.name; }

class ResolveValidAtTest : public ::testing::TestWithParam<ValidAtCase> {};

TEST_P(ResolveValidAtTest, PrefixesOrRefuses) {
  const auto& c = GetParam();
  const auto resolved = resolve_valid_at(c.query, c.valid_at);
  if (c.statement) {
    ASSERT_TRUE(resolved.has_value()) << resolved.error();
    EXPECT_EQ(*resolved, *c.statement);
  } else {
    EXPECT_FALSE(resolved.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ResolveValidAtTest,
    ::testing::Values(
        ValidAtCase{"absent", std::nullopt, "RETURN 1", "RETURN 1"},
        ValidAtCase{"all_any_case_trimmed", " ALL ", "RETURN 1", "FOR VALID_TIME ALL RETURN 1"},
        ValidAtCase{"date", "2020-06-30", "RETURN 1", "FOR VALID_TIME AS OF date('2020-06-30') RETURN 1"},
        ValidAtCase{"datetime", "2020-06-30T12:00:00", "RETURN 1",
                    "FOR VALID_TIME AS OF datetime('2020-06-30T12:00:00') RETURN 1"},
        ValidAtCase{"datetime_with_offset_as_utc", "2020-06-30T01:30:00+02:00", "RETURN 1",
                    "FOR VALID_TIME AS OF datetime('2020-06-29T23:30:00') RETURN 1"},
        ValidAtCase{"datetime_fraction", "2020-06-30T12:00:00.25", "RETURN 1",
                    "FOR VALID_TIME AS OF datetime('2020-06-30T12:00:00.250') RETURN 1"},
        ValidAtCase{"compact_date_written_out", "20200630", "RETURN 1", "FOR VALID_TIME AS OF date('2020-06-30') RETURN 1"},
        ValidAtCase{"month_out_of_range", "2020-13-01", "RETURN 1", std::nullopt},
        ValidAtCase{"day_out_of_range", "2021-02-29", "RETURN 1", std::nullopt},
        ValidAtCase{"hour_out_of_range", "2020-06-30T25:00:00", "RETURN 1", std::nullopt},
        ValidAtCase{"separators_only", "2020-06-30T::--", "RETURN 1", std::nullopt},
        ValidAtCase{"quote_cannot_enter_the_statement", "2020-06-30') RETURN 2 //", "RETURN 1", std::nullopt},
        ValidAtCase{"words_refused", "yesterday", "RETURN 1", std::nullopt},
        ValidAtCase{"statement_with_its_own_context", "all", "FOR VALID_TIME ALL MATCH (n) RETURN n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolveValidAtTest, NamesTheTextItRefuses) {
  const auto resolved = resolve_valid_at("RETURN 1", std::string("2021-02-29"));
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error(), "valid_at '2021-02-29' is not 'all', an ISO date (YYYY-MM-DD) or an ISO datetime");
}

TEST(CypherQueryCall, WithoutAGraphSaysHowToGetOne) {
  ServedGraphState state;
  const auto result = cypher_query_call(state, nlohmann::json{{"query", "RETURN 1"}});
  EXPECT_EQ(result["isError"], true);
  EXPECT_EQ(result["content"][0]["text"], kNoActiveGraphText);
}

TEST(CypherQueryCall, CeilingAdviceNamesNoSettingTheCallLacks) {
  // The engine ends its ceiling text with advice on budget settings of other front ends; cypher_query has none.
  const std::string ceiling =
      "Query materialized 10000001 rows while executing UNWIND, exceeding the safety ceiling of 10000000 rows";
  const std::string engine_text =
      ceiling + " that applies when no max_work_units is set. " + std::string(graph::engine::kSafetyCeilingAdvice);
  EXPECT_EQ(with_cypher_prefix(engine_text),
            "Cypher error: " + ceiling +
                ". Add a LIMIT clause or narrow the pattern; cypher_query has no argument that raises this ceiling.");
}

struct BadArgumentsCase {
  const char* name;
  std::optional<nlohmann::json> arguments;
};
void PrintTo(const BadArgumentsCase& c, std::ostream* os) { *os << c.name; }

class BadArgumentsTest : public ::testing::TestWithParam<BadArgumentsCase> {};

TEST_P(BadArgumentsTest, AreRefusedBeforeAnythingRuns) {
  ServedGraphState state;
  const auto result = cypher_query_call(state, GetParam().arguments);
  EXPECT_EQ(result["isError"], true);
  EXPECT_TRUE(result["content"][0]["text"].get<std::string>().starts_with("Invalid arguments: "))
      << result["content"][0]["text"];
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BadArgumentsTest,
    ::testing::Values(BadArgumentsCase{"absent", std::nullopt},
                      BadArgumentsCase{"missing_query", nlohmann::json::object()},
                      BadArgumentsCase{"query_not_text", nlohmann::json{{"query", 5}}},
                      BadArgumentsCase{"params_not_object", nlohmann::json{{"query", "RETURN 1"}, {"params", "x"}}},
                      BadArgumentsCase{"negative_timeout", nlohmann::json{{"query", "RETURN 1"}, {"timeout_ms", -1}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::mcp::tools
