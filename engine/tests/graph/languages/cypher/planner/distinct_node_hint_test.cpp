#include <gtest/gtest.h>

#include <string>

#include "../statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "planned_statement.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// The distinct-node hints of the plan's MATCH clauses: the variable, and "aggregates" when only aggregates
// read it.
std::string hints_of(const Plan& plan) {
  std::string out;
  for (const PlanStep& clause : plan.steps) {
    const auto& hint = clause.match_hints.distinct_node;
    if (!clause.keeps<MatchClause>() || !hint) continue;
    out += (out.empty() ? "" : " ") + hint->var + (hint->aggregate_only ? " aggregates" : "");
  }
  return out;
}

struct HintCase {
  std::string label;
  std::string text;
  std::string hint;  // with every pass on; none with the pass off
};

void PrintTo(const HintCase& c, std::ostream* out) { *out << c.text; }

class DistinctNodeHints : public SharedCodeGraphTest<HintCase> {};

TEST_P(DistinctNodeHints, KeepOneRowPerNodeWithTheSameAnswer) {
  const HintCase& c = GetParam();
  const Plan without = planned_without(*graph_, c.text, {"push_distinct_into_match"}, no_params());
  const Plan with = planned_without(*graph_, c.text, {}, no_params());
  EXPECT_EQ(hints_of(without), "");
  EXPECT_EQ(hints_of(with), c.hint);
  EXPECT_EQ(cypher::testing::format_steps(without), cypher::testing::format_steps(with));
  expect_same_rows(run_plan_rows(*graph_, without, no_params()), run_plan_rows(*graph_, with, no_params()), false);
}

INSTANTIATE_TEST_SUITE_P(
    Planner, DistinctNodeHints,
    ::testing::Values(
        HintCase{"distinct properties of one node",
                 "MATCH (n:Function)-[:CALLS]->(m) RETURN DISTINCT n.name, n.lines", "n"},
        // The planner leaves this WHERE as a clause of its own between the MATCH and the RETURN: rows are only
        // dropped where every condition was tested inside the MATCH, so no hint.
        HintCase{"a WHERE clause between", "MATCH (n:Function)-[:CALLS]->(m) WHERE m.lines > 5 RETURN DISTINCT n.name",
                 ""},
        HintCase{"an inline condition is tested first",
                 "MATCH (n:Function)-[:CALLS]->(m {name: 'util'}) RETURN DISTINCT n.name", "n"},
        HintCase{"aggregates that ignore repeats",
                 "MATCH (n:Function)-[:CALLS]->(m) RETURN count(DISTINCT m), max(m.lines), collect(DISTINCT m.name)",
                 "m aggregates"},
        HintCase{"after an UNWIND", "UNWIND [1, 2] AS k MATCH (n:Function)-[:CALLS]->(m) RETURN DISTINCT m.name",
                 "m"},
        HintCase{"count without DISTINCT counts rows", "MATCH (n:Function)-[:CALLS]->(m) RETURN count(m)", ""},
        HintCase{"two variables", "MATCH (n:Function)-[:CALLS]->(m) RETURN DISTINCT n, m", ""},
        HintCase{"a relationship variable", "MATCH (n:Function)-[r:CALLS]->(m) RETURN DISTINCT r", ""},
        HintCase{"two patterns", "MATCH (n:Function), (m:Class) RETURN DISTINCT n.name", ""},
        HintCase{"a WITH before the RETURN",
                 "MATCH (n:Function)-[:CALLS]->(m) WITH n AS k, toupper(m.name) AS u RETURN DISTINCT k.name", ""},
        // The aliasing WITH is written into the RETURN, which then meets the MATCH.
        HintCase{"an aliasing WITH folded away", "MATCH (n:Function)-[:CALLS]->(m) WITH n AS k RETURN DISTINCT k.name",
                 "n"},
        // The WITH only hides m, which nothing reads again: it goes, and the RETURN meets the MATCH.
        HintCase{"a pass-through WITH folded away", "MATCH (n:Function)-[:CALLS]->(m) WITH n RETURN DISTINCT n.name",
                 "n"}),
    [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
