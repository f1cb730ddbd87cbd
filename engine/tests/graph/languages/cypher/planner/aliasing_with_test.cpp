/*
 * Checks that two planner passes, which remove a WITH between MATCH and RETURN, change the plan
 * but not the rows. The fixed cases plan a statement with one pass switched off and again with all
 * passes on, compare both plans as Cypher text, run both and match the rows. The random test then
 * draws statements from a seeded generator and uses the plan without either pass as its reference.
 * Two more plans must agree with that reference: the one with all passes on, and the one
 * plan_statement builds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "planned_statement.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// Both names serve as switches and as expected values: planned_without skips the pass of that
// name, and the same string is looked up in the plan's optimizer tags. They must therefore match
// the planner's spelling.
const std::string kFold = "fold_aliasing_with";
const std::string kHoist = "hoist_terminal_return_over_with_top_k";

// ---- the plan before and after each pass, and the same rows either way ----

struct WithCase {
  std::string label;
  std::string text;
  std::string pass;    // switched off for the "before" plan
  std::string before;  // the plan as Cypher text with the pass off
  std::string after;   // and with every pass on
  // False makes the row comparison ignore order, for statements whose rows may come back in
  // another order under another plan.
  bool ordered;        // the statement fixes its row order
};

// GoogleTest finds this overload by argument lookup and prints the statement for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const WithCase& c, std::ostream* out) { *out << c.text; }

class AliasingWithPlans : public SharedCodeGraphTest<WithCase> {};

TEST_P(AliasingWithPlans, RemoveTheBoundaryAndKeepTheRows) {
  const WithCase& c = GetParam();
  // Only the named pass is off here; the others still run. That is why the pass-through case
  // already has no WITH in its "before" text: another pass removed it.
  const Plan without = planned_without(*graph_, c.text, {c.pass}, no_params());
  const Plan with = planned_without(*graph_, c.text, {}, no_params());
  EXPECT_EQ(cypher::testing::format_steps(without), c.before);
  EXPECT_EQ(cypher::testing::format_steps(with), c.after);
  const PlanRun want = run_plan_rows(*graph_, without, no_params());
  const PlanRun got = run_plan_rows(*graph_, with, no_params());
  // Two empty results would agree whatever the plans did, so each case needs a statement that
  // finds rows in the shared graph.
  ASSERT_FALSE(want.rows.empty());
  expect_same_rows(want, got, c.ordered);
  const Plan explained = planned_without(*graph_, "EXPLAIN " + c.text, {}, no_params());
  // The tag must be there exactly when the pass changed the text. In the pass-through case the
  // WITH vanishes, yet the fold pass must not claim it, since both texts are equal.
  const bool tagged = std::find(explained.optimizer_tags.begin(), explained.optimizer_tags.end(), c.pass) !=
                      explained.optimizer_tags.end();
  EXPECT_EQ(tagged, c.before != c.after);
}

// Cases with equal "before" and "after" texts pin down where a pass must hold back. For example,
// `WITH n.lines AS l ORDER BY l LIMIT 4 RETURN DISTINCT l` removes repeats among four rows; moved
// ahead of the cap, DISTINCT could give four different values instead. Where a fold does happen,
// the column name survives as an alias: `RETURN n.name` becomes ``n.name AS `n.name` ``.
INSTANTIATE_TEST_SUITE_P(
    Planner, AliasingWithPlans,
    ::testing::Values(
        WithCase{"an alias folds into the RETURN and its sort key",
                 "MATCH (n:Function) WITH n.name AS name RETURN name ORDER BY name LIMIT 5", kFold,
                 "MATCH (n:Function) WITH n.name AS name RETURN name ORDER BY name LIMIT 5",
                 "MATCH (n:Function) RETURN n.name AS name ORDER BY n.name LIMIT 5", true},
        WithCase{"arithmetic over a passed node", "MATCH (n:Function) WITH n, n.lines * 2 AS d RETURN n.name, d", kFold,
                 "MATCH (n:Function) WITH n, n.lines * 2 AS d RETURN n.name, d",
                 "MATCH (n:Function) RETURN n.name AS `n.name`, n.lines * 2 AS d", false},
        WithCase{"a renamed node keeps its property reads",
                 "MATCH (n:Function)-[:CALLS]->(m) WITH m AS callee RETURN callee.name", kFold,
                 "MATCH (n:Function)-[:CALLS]->(m) WITH m AS callee RETURN callee.name",
                 "MATCH (n:Function)-[:CALLS]->(m) RETURN m.name AS `callee.name`", false},
        WithCase{"pure pass-through items are left to their own pass",
                 "MATCH (n:Function)-[:CALLS]->(m) WITH n, m RETURN n.name, m.name", kFold,
                 "MATCH (n:Function)-[:CALLS]->(m) RETURN n.name, m.name",
                 "MATCH (n:Function)-[:CALLS]->(m) RETURN n.name, m.name", false},
        WithCase{"a function outside the foldable set stays", "MATCH (n:Function) WITH toupper(n.name) AS u RETURN u",
                 kFold, "MATCH (n:Function) WITH toupper(n.name) AS u RETURN u",
                 "MATCH (n:Function) WITH toupper(n.name) AS u RETURN u", false},
        WithCase{"a column name taken by another expression stays",
                 "MATCH (n:Function) WITH n.lines AS x RETURN x + 1 AS x", kFold,
                 "MATCH (n:Function) WITH n.lines AS x RETURN x + 1 AS x",
                 "MATCH (n:Function) WITH n.lines AS x RETURN x + 1 AS x", false},
        WithCase{"a property of an alias of a value stays",
                 "MATCH (n:Function) WITH {size: n.lines} AS a RETURN a.size", kFold,
                 "MATCH (n:Function) WITH {size: n.lines} AS a RETURN a.size",
                 "MATCH (n:Function) WITH {size: n.lines} AS a RETURN a.size", false},
        WithCase{"a hidden earlier name stays hidden",
                 "MATCH (n:Function)-[:CALLS]->(m) WITH n, n.lines AS v RETURN v ORDER BY v", kFold,
                 "MATCH (n:Function)-[:CALLS]->(m) WITH n, n.lines AS v RETURN v ORDER BY v",
                 "MATCH (n:Function)-[:CALLS]->(m) RETURN n.lines AS v ORDER BY n.lines", true},
        WithCase{"an aggregating RETURN with a sort keeps its WITH",
                 "MATCH (n:Function) WITH n.lines AS l RETURN l, count(*) AS c ORDER BY l", kFold,
                 "MATCH (n:Function) WITH n.lines AS l RETURN l, count(*) AS c ORDER BY l",
                 "MATCH (n:Function) WITH n.lines AS l RETURN l, count(*) AS c ORDER BY l", true},
        WithCase{"an aggregating RETURN alone folds", "MATCH (n:Function) WITH n.lines AS l RETURN l, count(*) AS c",
                 kFold, "MATCH (n:Function) WITH n.lines AS l RETURN l, count(*) AS c",
                 "MATCH (n:Function) RETURN n.lines AS l, count(*) AS c", false},
        WithCase{"the RETURN moves before the sort and the cap",
                 "MATCH (n:Function) WITH n, n.lines * 2 AS s ORDER BY s DESC, n.name LIMIT 3 RETURN n.name, s", kHoist,
                 "MATCH (n:Function) WITH n, n.lines * 2 AS s ORDER BY s DESC, n.name LIMIT 3 RETURN n.name, s",
                 "MATCH (n:Function) RETURN n.name AS `n.name`, n.lines * 2 AS s ORDER BY n.lines * 2 DESC, n.name "
                 "LIMIT 3",
                 true},
        WithCase{"a SKIP moves with its LIMIT",
                 "MATCH (n:Function) WITH n.name AS name ORDER BY name SKIP 2 LIMIT 3 RETURN name", kHoist,
                 "MATCH (n:Function) WITH n.name AS name ORDER BY name SKIP 2 LIMIT 3 RETURN name",
                 "MATCH (n:Function) RETURN n.name AS name ORDER BY n.name SKIP 2 LIMIT 3", true},
        WithCase{"a DISTINCT RETURN stays after the cap",
                 "MATCH (n:Function) WITH n.lines AS l ORDER BY l LIMIT 4 RETURN DISTINCT l", kHoist,
                 "MATCH (n:Function) WITH n.lines AS l ORDER BY l LIMIT 4 RETURN DISTINCT l",
                 "MATCH (n:Function) WITH n.lines AS l ORDER BY l LIMIT 4 RETURN DISTINCT l", false}),
    [](const auto& info) { return case_name(info.param.label); });

// ---- no plan with the passes gives other rows ----

std::string random_with_statement(std::mt19937& random) {
  // Each call takes one number from the shared generator, so adding a call or an option changes
  // the statements that the same seed gives from then on.
  const auto pick = [&](const std::vector<std::string>& options) { return options[random() % options.size()]; };
  const std::string match = pick({"MATCH (n:Function)", "MATCH (n:Function)-[:CALLS]->(m)", "MATCH (n)-[r]->(m)"});
  const std::string items = pick({"n, n.lines AS l", "n.name AS name, n.lines AS l", "n AS x, n.lines + 1 AS l",
                                  "n, m, n.lines * 2 AS l", "n, -n.lines AS l", "n.name + '!' AS name, n, n.lines AS l"});
  // Tells whether n itself passes the WITH. "n, n.lines AS l" starts with "n," and "n.name + '!'
  // AS name, n, n.lines AS l" contains ", n,", while "n.name AS name, n.lines AS l" matches none
  // of the tests.
  const bool has_n = items.find("n,") == 0 || items.find(", n,") != std::string::npos ||
                     items.find(", n") + 3 == items.size();
  const bool has_name = items.find("AS name") != std::string::npos;
  const bool has_x = items.find("AS x") != std::string::npos;
  // Holds just the expressions still in scope after the WITH. Every item list defines l, so there
  // is always something to draw; the rest depends on what the list passes on.
  std::vector<std::string> readable{"l"};
  if (has_n) readable.insert(readable.end(), {"n.name", "n.id"});
  if (has_name) readable.push_back("name");
  if (has_x) readable.insert(readable.end(), {"x.name", "x.id"});
  const auto key = [&]() { return readable[random() % readable.size()]; };
  // The same key may be drawn twice; the alias keeps the column names apart, as in `RETURN l, l AS
  // second`.
  const std::string ret = pick({"", "DISTINCT "}) + key() + ", " + key() + " AS second";
  const std::string order = "ORDER BY " + key() + pick({"", " DESC"}) + ", " + key();
  // The three shapes are a bare RETURN, a sort and cap after the RETURN, and a sort and cap on the
  // WITH. The last is the shape the hoisting pass looks for.
  switch (random() % 3) {
    case 0: return match + " WITH " + items + " RETURN " + ret;
    case 1: return match + " WITH " + items + " RETURN " + ret + " " + order + " LIMIT " + pick({"2", "5"});
    default:
      return match + " WITH " + items + " " + order + pick({" LIMIT 3", " SKIP 1 LIMIT 4", " SKIP 2"}) + " RETURN " +
             pick({"", "DISTINCT "}) + key() + ", " + key() + " AS second";
  }
}

// Ties under ORDER BY ... LIMIT leave the rows kept open: such rows compare as their count.
std::vector<std::string> comparable(const PlanRun& run, const std::string& text) {
  if (!run.error.empty()) return {"error: " + run.error};
  // Every drawn ORDER BY comes with a LIMIT or a SKIP, so the sorting below never hides a row
  // order that a statement had fixed.
  if (text.find("LIMIT") != std::string::npos || text.find("SKIP") != std::string::npos)
    return {std::to_string(run.rows.size())};
  // Sorting a copy compares the rows as a multiset: order is ignored, but a lost or doubled row
  // still shows.
  std::vector<std::string> rows = run.rows;
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(AliasingWith, NoPlanChangesTheRowsOfRandomStatements) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  std::mt19937 random(20261218);
  int folded = 0;
  int planned = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string text = random_with_statement(random);
    SCOPED_TRACE(text);
    // Some drawn statements sort a DISTINCT projection by a column it does not keep, which planning refuses.
    Plan reference;
    // Only the reference plan may be refused. Once it exists, an exception from planning with all
    // passes on is not caught and fails the test.
    try {
      reference = planned_without(graph, text, {kFold, kHoist}, no_params());
    } catch (const std::runtime_error&) {
      continue;
    }
    ++planned;
    const PlanRun want = run_plan_rows(graph, reference, no_params());
    ASSERT_EQ(want.error, "");
    const Plan with = planned_without(graph, text, {}, no_params());
    if (cypher::testing::format_steps(with) != cypher::testing::format_steps(reference)) ++folded;
    const PlanRun got = run_plan_rows(graph, with, no_params());
    EXPECT_EQ(got.columns, want.columns);
    EXPECT_EQ(comparable(got, text), comparable(want, text));
    // With the fused operators too: the folded RETURN may now meet a top-k or aggregate fusion.
    planner::StatementOptions options;
    options.params = &no_params();
    const auto fused = planner::plan_statement(graph, text, options, false, std::nullopt);
    ASSERT_TRUE(fused.has_value()) << fused.error().message();
    const PlanRun fused_run = run_plan_rows(graph, *fused->plan, no_params());
    EXPECT_EQ(fused_run.columns, want.columns);
    EXPECT_EQ(comparable(fused_run, text), comparable(want, text));
  }
  // These floors keep the test from passing on nothing: more than 200 of the 300 statements must
  // plan, and the passes must change more than 100 of those.
  EXPECT_GT(planned, 200);
  EXPECT_GT(folded, 100);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
