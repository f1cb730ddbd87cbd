// The parse records the parameters a statement names, in first-use order, from the same tokens the parse
// reads; the planner checks missing parameters against this list, so it must name exactly what the text does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/languages/cypher/semantic/parse_cache.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::languages::cypher {
namespace {

struct NamesCase {
  std::string name;
  std::string text;
  std::vector<std::string> expected;
};

void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.text; }

class ParsedParameterNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(ParsedParameterNames, AreTheTextsParametersOnceEachInFirstUseOrder) {
  const auto parsed = parse_statement(GetParam().text);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  EXPECT_EQ(parsed->parameter_names, GetParam().expected);
  // A copy served by the parse cache carries the same names.
  ParseCache cache;
  ASSERT_TRUE(cache.parse(GetParam().text));
  const auto cached = cache.parse(GetParam().text);
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(cached->query.parameter_names, GetParam().expected);
  EXPECT_EQ(cached->bound->parameter_names, GetParam().expected);
  EXPECT_EQ(cache.parses(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, ParsedParameterNames,
    ::testing::Values(
        NamesCase{"none", "MATCH (n) RETURN n", {}},
        NamesCase{"repeated", "RETURN $b AS p, $a AS q, $b + 1 AS r, $c AS s, $a AS t", {"b", "a", "c"}},
        NamesCase{"in_the_time_prefix", "FOR VALID_TIME AS OF $t MATCH (n {id: $id}) RETURN n", {"t", "id"}},
        NamesCase{"in_union_arms_and_subqueries",
                  "MATCH (n) WHERE n.x = $x CALL { WITH n RETURN n.y = $y AS b } RETURN b UNION "
                  "MATCH (n) WHERE n.z = $z CALL { WITH n RETURN n.y = $y AS b } RETURN b",
                  {"x", "y", "z"}},
        NamesCase{"dynamic_label", "MATCH (n:$label) RETURN n", {"label"}},
        NamesCase{"quoted_and_commented_text_is_no_parameter", "RETURN '$a' AS s, $b AS t // $c", {"b"}},
        NamesCase{"unwound_and_listed", "UNWIND $rows AS r MATCH (n {id: r.id}) WHERE n.x IN $xs RETURN n",
                  {"rows", "xs"}}),
    tessel::test_support::CaseName{});

// A refusal names a call as the user spelled it (the records keep function names in one case), so the parse
// records the spellings from the same tokens: first use first, each spelling once, a qualified name by its
// last part, and words inside strings or comments not at all.
TEST(ParsedCallNames, AreTheSpellingsWrittenBeforeAParenthesis) {
  const auto parsed = parse_statement(
      "MATCH (n) RETURN Degree(n) AS a, degree(n) AS b, DEGREE (n) AS c, tessel.Outdegree(n) AS d, "
      "'size(x)' AS s, Degree(n) AS again // labels(n)");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  EXPECT_EQ(parsed->written_call_names, (std::vector<std::string>{"Degree", "degree", "DEGREE", "Outdegree"}));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
