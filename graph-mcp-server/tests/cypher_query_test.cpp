/*
 * Checks the error results that cypher_query_call gives on a default ServedGraphState: one for a
 * well-formed query when there is no graph to run it on, and one for each malformed argument
 * shape. A further test feeds with_cypher_prefix an engine error and checks the text shown to the
 * caller. The outcomes rest on argument checks and text handling alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "graph/engine/engine.hpp"
#include "tools/cypher_query.hpp"

namespace tessel::mcp::tools {
namespace {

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
  // Everything from " that applies when" onwards must be replaced by the tool's own advice, while
  // the ceiling sentence is kept word for word.
  const std::string engine_text =
      ceiling + " that applies when no max_work_units is set. " + std::string(graph::engine::kSafetyCeilingAdvice);
  EXPECT_EQ(with_cypher_prefix(engine_text),
            "Cypher error: " + ceiling +
                ". Add a LIMIT clause or narrow the pattern; cypher_query has no argument that raises this ceiling.");
}

struct BadArgumentsCase {
  const char* name;
  // nullopt is a call with no arguments value at all, which differs from an empty object; both are
  // covered.
  std::optional<nlohmann::json> arguments;
};
void PrintTo(const BadArgumentsCase& c, std::ostream* os) { *os << c.name; }

class BadArgumentsTest : public ::testing::TestWithParam<BadArgumentsCase> {};

TEST_P(BadArgumentsTest, AreRefusedBeforeAnythingRuns) {
  ServedGraphState state;
  // The state has no graph, so the expected prefix also shows that arguments are checked before
  // the graph is looked up.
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
