// A kept MATCH keeps the names of its patterns' slots with its plan step, made once when the plan is final, and
// every run of the plan binds its rows through them: on the first run and from the plan cache, for each row an
// OPTIONAL MATCH or a CALL body runs its match again, and after a WITH that gives a name to another value.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/engine/engine.hpp"
#include "graph/languages/cypher/plan/step_match_names.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct NamesCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;  // compared sorted
};

void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.text; }

std::vector<std::string> sorted_rows(engine::Engine& engine, const DirGraph& graph, const std::string& text) {
  const auto result = engine.query(graph, text, {});
  if (!result) return {"<error: " + result.error().message() + ">"};
  std::vector<std::string> rows = shown_rows(*result);
  std::sort(rows.begin(), rows.end());
  return rows;
}

const std::vector<NamesCase> kCases = {
    {"a MATCH after a WITH that renames",
     "MATCH (a:Function {name: 'main'})-[:CALLS]->(b) WITH b AS a MATCH (a)-[:CALLS]->(b) RETURN a.name, b.name",
     {cells({S("helper"), S("util")})}},
    {"a WITH that swaps two names",
     "MATCH (a:Function {name: 'main'})-[:CALLS]->(b) WITH b AS a, a AS b MATCH (b)-[:CALLS]->(a) "
     "RETURN a.name, b.name",
     {cells({S("helper"), S("main")}), cells({S("util"), S("main")})}},
    {"two MATCH clauses with names of their own",
     "MATCH (file:File)-[:DEFINES]->(fn) MATCH (fn)-[:CALLS]->(callee) RETURN file.name, fn.name, callee.name",
     {cells({S("a.py"), S("helper"), S("util")}), cells({S("a.py"), S("main"), S("helper")}),
      cells({S("a.py"), S("main"), S("util")})}},
    {"an OPTIONAL MATCH run for each row",
     "MATCH (f:Function) WHERE f.name IN ['main', 'lonely', 'ping'] OPTIONAL MATCH (f)-[:CALLS]->(g) "
     "RETURN f.name, g.name",
     {cells({S("lonely"), "Null"}), cells({S("main"), S("helper")}), cells({S("main"), S("util")}),
      cells({S("ping"), S("pong")})}},
    {"a CALL body's MATCH run for each outer row",
     "MATCH (c:Class) CALL { WITH c MATCH (c)-[:HAS_METHOD]->(m) RETURN m.name AS method } RETURN c.name, method",
     {cells({S("Gadget"), S("ping")}), cells({S("Widget"), S("helper")}), cells({S("Widget"), S("util")})}},
    {"rows that bind a name at different places reach one MATCH",
     "UNWIND ['helper', 'nobody'] AS n OPTIONAL MATCH (g:Function {name: n}) MATCH (f:Function {name: 'main'}) "
     "MATCH (f)-[r:CALLS]->(h) RETURN n, g.name, f.name, r.line, h.name",
     {cells({S("helper"), S("helper"), S("main"), I(10), S("helper")}),
      cells({S("helper"), S("helper"), S("main"), I(11), S("util")}),
      cells({S("nobody"), "Null", S("main"), I(10), S("helper")}),
      cells({S("nobody"), "Null", S("main"), I(11), S("util")})}},
    {"unnamed variable-length relationships in two MATCH clauses",
     "MATCH (a:Function {name: 'main'})-[*1..2]->(b) MATCH (b)-[*1..2]->(c) RETURN a.name, b.name, c.name",
     {cells({S("main"), S("helper"), S("util")})}},
};

class MatchSlotNames : public SharedCodeGraphTest<NamesCase> {};

// Run twice through one engine: the second run is served by the plan the first made.
TEST_P(MatchSlotNames, BindTheRowsOfEveryRunOfAPlan) {
  const NamesCase& c = GetParam();
  std::vector<std::string> want = c.rows;
  std::sort(want.begin(), want.end());
  engine::Engine engine;
  EXPECT_EQ(sorted_rows(engine, *graph_, c.text), want);
  EXPECT_EQ(sorted_rows(engine, *graph_, c.text), want);
  EXPECT_EQ(engine.resources().plan_caches->planned(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Statements, MatchSlotNames, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return case_name(info.param.label); });

// Two statements of one shape whose variables trade places, each planned once and run again from its plan in
// turn with the other's: neither run binds its rows under the other statement's names.
TEST(MatchSlotNamesOfTwoPlans, StayWithTheirOwnStatement) {
  const DirGraph graph = build_code_graph();
  const std::string callees =
      "MATCH (a:Function {name: 'main'})-[:CALLS]->(b:Function) RETURN a.name AS caller, b.name AS callee";
  const std::string callers =
      "MATCH (b:Function {name: 'main'})-[:CALLS]->(a:Function) RETURN b.name AS caller, a.name AS callee";
  const std::vector<std::string> want = {cells({S("main"), S("helper")}), cells({S("main"), S("util")})};
  engine::Engine engine;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(sorted_rows(engine, graph, callees), want) << "round " << round;
    EXPECT_EQ(sorted_rows(engine, graph, callers), want) << "round " << round;
  }
  EXPECT_EQ(engine.resources().plan_caches->planned(), 2u);
}

// Every step of a planned statement, its CALL { } bodies' steps included.
void each_step(const std::vector<PlanStep>& steps, const std::function<void(const PlanStep&)>& visit) {
  for (const PlanStep& step : steps) {
    visit(step);
    if (step.planned_bodies)
      for (const PlannedBody& body : step.planned_bodies->bodies) each_step(body.steps, visit);
  }
}

const std::vector<Pattern>* kept_patterns(const PlanStep& step) {
  if (const auto* match = step.as<MatchClause>()) return &match->patterns;
  if (const auto* optional = step.as<OptionalMatchClause>()) return &optional->match.patterns;
  return nullptr;
}

// The names of every element of the pattern, as the table gives them.
std::vector<std::string> element_names(const MatchNames& names, const Pattern& pattern) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < pattern.elements.size(); ++i)
    out.emplace_back(names.name_of(names.slot_of_element(i)));
  return out;
}

// Each kept MATCH and OPTIONAL MATCH of the plan, in the statement and in a CALL body, holds the names of its own
// patterns and answers for no other patterns: neither another step's nor a copy of its own.
TEST(MatchSlotNamesOfAPlan, AreThoseOfEachStepsOwnPatterns) {
  const DirGraph graph = build_code_graph();
  const std::string text =
      "MATCH (a:Function)-[:CALLS]->(b) OPTIONAL MATCH (b)-[r:CALLS]->(c), (k:Class)-[:HAS_METHOD]->(b) "
      "WITH a AS x, c CALL { WITH x MATCH (x)<-[:DEFINES]-(f) RETURN f.name AS file } RETURN x.name, c.name, file";
  planner::StatementOptions options;
  options.params = &kNoParams;
  const auto planned = planner::plan_statement(graph, text, options, false, std::nullopt);
  ASSERT_TRUE(planned.has_value()) << planned.error().message();
  std::vector<const PlanStep*> matches;
  each_step(planned->plan->steps, [&](const PlanStep& step) {
    if (kept_patterns(step) != nullptr) {
      matches.push_back(&step);
    } else {
      EXPECT_EQ(step.match_names, nullptr) << render_step(step);
    }
  });
  ASSERT_EQ(matches.size(), 3u);
  for (const PlanStep* step : matches) {
    const std::vector<Pattern>& patterns = *kept_patterns(*step);
    ASSERT_NE(step->match_names, nullptr) << render_step(*step);
    for (std::size_t j = 0; j < patterns.size(); ++j) {
      const MatchNames* names = step->match_names->of(patterns, j);
      ASSERT_NE(names, nullptr) << render_step(*step);
      EXPECT_EQ(element_names(*names, patterns[j]), element_names(MatchNames(patterns[j]), patterns[j]));
    }
    const std::vector<Pattern> copy = copy_with_stack_guard(patterns);
    EXPECT_EQ(step->match_names->of(copy, 0), nullptr);
    for (const PlanStep* other : matches) {
      if (other != step) {
        EXPECT_EQ(step->match_names->of(*kept_patterns(*other), 0), nullptr);
      }
    }
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
