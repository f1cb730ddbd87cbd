/*
 * Checks when where_repeats_patterns may say that a WHERE adds nothing to the MATCH before it.
 * Each case plans a statement, runs push_where_into_match on its steps and then compares the
 * remaining condition with the patterns and their element conditions. A last test leaves the
 * push-down out and expects the answer to be no.
 */
#include <gtest/gtest.h>

#include <string>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/planner/where_pushdown.hpp"

namespace tessel::graph::languages::cypher::planner {
namespace {

using cypher::testing::case_name;

struct RepeatCase {
  std::string label;
  std::string text;
  // True only if each part of the condition is also tested by the patterns; one part left over
  // makes it false.
  bool repeats;
};

void PrintTo(const RepeatCase& c, std::ostream* out) { *out << c.text; }

class WhereRepeatsPatterns : public ::testing::TestWithParam<RepeatCase> {};

// After the push-down, the WHERE that follows the MATCH is tested against the MATCH's patterns: a WHERE found to
// repeat them is dropped by the node-scan fusions, so one holding anything the patterns do not must never be.
TEST_P(WhereRepeatsPatterns, HoldsOnlyForAWhereThePatternsTestWhole) {
  const RepeatCase& c = GetParam();
  Plan query = cypher::testing::plan_ok(c.text);
  // Left empty on purpose of the call alone: `n.name = $name` still counts as repeated with no
  // value given, while `n.x > $low` does not.
  const param::QueryParams no_params;
  push_where_into_match(query.steps, no_params);
  // Both steps are indexed below: the MATCH at 0 and its WHERE at 1, which is still a step of its
  // own after the push-down.
  ASSERT_GE(query.steps.size(), 2u);
  const KeptMatch match = query.steps[0].kept_required_match();
  const Predicate* where = query.steps[1].kept_where_condition();
  ASSERT_TRUE(match);
  ASSERT_NE(where, nullptr);
  EXPECT_EQ(where_repeats_patterns(*where, match->patterns, query.steps[0].match_hints.element_conditions,
                                   no_params),
            c.repeats);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, WhereRepeatsPatterns,
    ::testing::Values(
        RepeatCase{"one bound", "MATCH (n:F) WHERE n.x > 100 RETURN n", true},
        RepeatCase{"two bounds made one range", "MATCH (n:F) WHERE n.x > 1 AND 9 >= n.x RETURN n", true},
        RepeatCase{"equality with a parameter and an in list",
                   "MATCH (n:F) WHERE n.name = $name AND n.kind IN ['a', 'b'] RETURN n", true},
        RepeatCase{"equality the inline map already holds", "MATCH (n:F {name: 'a'}) WHERE n.name = 'a' RETURN n",
                   true},
        RepeatCase{"a bound on a key the inline map holds otherwise",
                   "MATCH (n:F {x: 5}) WHERE n.x > 3 RETURN n", false},
        RepeatCase{"a second bound on the same side", "MATCH (n:F) WHERE n.x > 1 AND n.x > 5 RETURN n", false},
        RepeatCase{"a text match, which stays in the WHERE", "MATCH (n:F) WHERE n.name STARTS WITH 'a' RETURN n",
                   false},
        RepeatCase{"a disjunction", "MATCH (n:F) WHERE n.x = 1 OR n.y = 2 RETURN n", false},
        RepeatCase{"a comparison with a parameter", "MATCH (n:F) WHERE n.x > $low RETURN n", false},
        RepeatCase{"a comparison with null", "MATCH (n:F) WHERE n.x > null RETURN n", false}),
    [](const auto& info) { return case_name(info.param.label); });

// Without the push-down the patterns hold nothing of the WHERE.
TEST(WhereRepeatsPatterns, DoesNotHoldBeforeThePushDown) {
  // The same statement is true in the table above, so the difference comes from the push-down
  // alone.
  Plan query = cypher::testing::plan_ok("MATCH (n:F) WHERE n.x > 100 RETURN n");
  const KeptMatch match = query.steps[0].kept_required_match();
  const Predicate* where = query.steps[1].kept_where_condition();
  ASSERT_TRUE(match);
  ASSERT_NE(where, nullptr);
  EXPECT_FALSE(where_repeats_patterns(*where, match->patterns, query.steps[0].match_hints.element_conditions,
                                      param::QueryParams{}));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::planner
