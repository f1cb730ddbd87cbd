#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/dir_graph/connection_types.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/plan/pathless_var_length.hpp"
#include "graph/languages/cypher/statement/explain_plan.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "planned_statement.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

std::string edge_text(const EdgePattern& edge, const MatchHints* hints, PatternElementPlace place) {
  std::string out = "[";
  if (edge.connection_types) {
    for (const std::string& name : *edge.connection_types) out += (out.size() > 1 ? "|" : ":") + name;
  } else if (edge.connection_type) {
    out += ":" + *edge.connection_type;
  }
  if (edge.var_length)
    out += "*" + std::to_string(edge.var_length->first) + ".." + std::to_string(edge.var_length->second);
  out += "]";
  if (hints != nullptr && std::ranges::count(hints->no_path_info, place) > 0) out += " no-paths";
  if (hints != nullptr && std::ranges::count(hints->skip_target_type_check, place) > 0) out += " no-target-check";
  return out;
}

// `hints` are the step's, for the step's own patterns; an EXISTS test's patterns have none.
void add_edges(const std::vector<Pattern>& patterns, const MatchHints* hints, std::vector<std::string>& out) {
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    const auto& elements = patterns[p].elements;
    for (std::size_t e = 0; e < elements.size(); ++e) {
      const auto* edge = std::get_if<EdgePattern>(&elements[e].v);
      if (edge != nullptr) out.push_back(edge_text(*edge, hints, PatternElementPlace{p, e}));
    }
  }
}

// The flags the matcher reads, edge by edge: those of MATCH patterns, then those of EXISTS tests in their WHERE.
std::string annotations(const Plan& plan) {
  std::vector<std::string> out;
  for (const PlanStep& clause : plan.steps) {
    const KeptMatch match = clause.kept_match();
    if (!match) continue;
    add_edges(match->patterns, &clause.match_hints, out);
    if (match->where != nullptr)
      if (const auto* exists = match->where->as<pred::Exists>())
        add_edges(exists->patterns, nullptr, out);
  }
  std::string text;
  for (const std::string& edge : out) text += (text.empty() ? "" : "; ") + edge;
  return text;
}

// The EXPLAIN rows that name the passes which changed the statement.
std::vector<std::string> explained_passes(const DirGraph& graph, const std::string& text, std::set<std::string> skipped) {
  const Plan plan = planned_without(graph, "EXPLAIN " + text, std::move(skipped), no_params());
  std::vector<std::string> rows;
  for (const auto& row : render_explain_plan(plan, graph).rows) {
    const std::string operation = row[1].as_string();
    if (operation.starts_with("OptimizerPass mark_")) rows.push_back(operation);
  }
  return rows;
}

// ---- the flags before and after each annotation pass, EXPLAIN's pass rows, and the same rows ----

struct AnnotationCase {
  std::string label;
  std::string text;
  std::string pass;    // switched off for the "before" plan
  std::string before;  // the edges' flags with the pass off
  std::string after;   // and with every pass on
};

void PrintTo(const AnnotationCase& c, std::ostream* out) { *out << c.text; }

class AnnotationPassPlans : public ::testing::TestWithParam<AnnotationCase> {
 protected:
  static void SetUpTestSuite() { graph_ = shared_code_graph_with_endpoints(); }
  static void TearDownTestSuite() { graph_.reset(); }
  inline static dir_graph::SharedGraph graph_;
};

TEST_P(AnnotationPassPlans, SetsTheFlagsAndKeepsTheRows) {
  const AnnotationCase& c = GetParam();
  const Plan without = planned_without(*graph_, c.text, {c.pass}, no_params());
  const Plan with = planned_without(*graph_, c.text, {}, no_params());
  // Annotations change no clause: the Cypher text of the plan is the same either way.
  EXPECT_EQ(cypher::testing::format_steps(without), cypher::testing::format_steps(with));
  EXPECT_EQ(annotations(without), c.before);
  EXPECT_EQ(annotations(with), c.after);
  const std::string row = "OptimizerPass " + c.pass;
  const auto named = [&](const std::vector<std::string>& rows) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  };
  EXPECT_FALSE(named(explained_passes(*graph_, c.text, {c.pass})));
  EXPECT_EQ(named(explained_passes(*graph_, c.text, {})), c.before != c.after);
  const PlanRun want = run_plan_rows(*graph_, without, no_params());
  const PlanRun got = run_plan_rows(*graph_, with, no_params());
  expect_same_rows(want, got, false);
}

const std::string kFast = "mark_fast_var_length_paths";
const std::string kTrails = "mark_disjoint_fixed_trails";
const std::string kTarget = "mark_skip_target_type_check";

INSTANTIATE_TEST_SUITE_P(
    Planner, AnnotationPassPlans,
    ::testing::Values(
        // ping and pong call each other: the start is an end again through the cycle.
        AnnotationCase{"distinct ends take the frontier",
                       "MATCH (a:Function {name: 'ping'})-[:CALLS*1..3]->(b) RETURN DISTINCT b.name", kFast,
                       "[:CALLS*1..3]", "[:CALLS*1..3] no-paths"},
        AnnotationCase{"a self-loop brings the start back", "MATCH (a:Function)-[:CALLS*1..2]->(b) RETURN DISTINCT a.name, b.name",
                       kFast, "[:CALLS*1..2]", "[:CALLS*1..2] no-paths"},
        AnnotationCase{"incoming from zero hops",
                       "MATCH (a:Function {name: 'util'})<-[:CALLS*0..2]-(b) RETURN count(DISTINCT b), collect(DISTINCT b.name)",
                       kFast, "[:CALLS*0..2]", "[:CALLS*0..2] no-paths"},
        AnnotationCase{"min and max ignore repeats", "MATCH (a:Function)-[*1..2]->(b) RETURN min(b.lines), max(b.lines)",
                       kFast, "[*1..2]", "[*1..2] no-paths"},
        AnnotationCase{"stepping over WHERE, ORDER BY and UNWIND",
                       "MATCH (a:Function)-[:CALLS*1..3]->(b) WHERE b.lines > 2 WITH DISTINCT b ORDER BY b.name "
                       "UNWIND [1] AS k RETURN DISTINCT b.name",
                       // The pushed comparison makes b the start, so the walk ends at a :Function.
                       kFast, "[:CALLS*1..3] no-target-check", "[:CALLS*1..3] no-paths no-target-check"},
        AnnotationCase{"types apart from the other relationship",
                       "MATCH (f:File)-[:DEFINES]->(a)-[:CALLS*1..3]->(b) RETURN DISTINCT f.name, b.name", kFast,
                       "[:DEFINES]; [:CALLS*1..3]", "[:DEFINES]; [:CALLS*1..3] no-paths"},
        AnnotationCase{"every path is a row", "MATCH (a:Function)-[:CALLS*1..3]->(b) RETURN b.name", kFast,
                       "[:CALLS*1..3]", "[:CALLS*1..3]"},
        AnnotationCase{"count without DISTINCT counts paths", "MATCH (a:Function)-[:CALLS*1..3]->(b) RETURN count(b)",
                       kFast, "[:CALLS*1..3]", "[:CALLS*1..3]"},
        AnnotationCase{"a named relationship keeps its paths",
                       "MATCH (a:Function)-[r:CALLS*1..3]->(b) RETURN DISTINCT b.name", kFast, "[:CALLS*1..3]",
                       "[:CALLS*1..3]"},
        AnnotationCase{"a minimum of two hops", "MATCH (a:Function)-[:CALLS*2..3]->(b) RETURN DISTINCT b.name", kFast,
                       "[:CALLS*2..3]", "[:CALLS*2..3]"},
        AnnotationCase{"a shared type keeps the trail",
                       "MATCH (a:Function)-[:CALLS]->(x)-[:CALLS*1..3]->(b) RETURN DISTINCT b.name", kFast,
                       "[:CALLS]; [:CALLS*1..3]", "[:CALLS]; [:CALLS*1..3]"},
        AnnotationCase{"SKIP cuts rows", "MATCH (a:Function)-[:CALLS*1..3]->(b) WITH b SKIP 1 RETURN DISTINCT b.name",
                       kFast, "[:CALLS*1..3]", "[:CALLS*1..3]"},
        AnnotationCase{"a chain of distinct types", "MATCH (c:Class)-[:HAS_METHOD]->(f)-[:CALLS]->(g) RETURN c.name, g.name",
                       kTrails, "[:HAS_METHOD]; [:CALLS]", "[:HAS_METHOD] no-paths; [:CALLS] no-paths"},
        AnnotationCase{"a repeated type keeps the trail",
                       "MATCH (a:Function)-[:CALLS]->(b)-[:CALLS]->(c) RETURN a.name, c.name", kTrails,
                       "[:CALLS]; [:CALLS]", "[:CALLS]; [:CALLS]"},
        AnnotationCase{"an untyped hop keeps the trail", "MATCH (a:File)-[:DEFINES]->(b)-[]->(c) RETURN a.name, c.name",
                       kTrails, "[:DEFINES]; []", "[:DEFINES]; []"},
        AnnotationCase{"two patterns keep the trail",
                       "MATCH (a:File)-[:DEFINES]->(b), (c:Class)-[:HAS_METHOD]->(b) RETURN a.name, c.name", kTrails,
                       "[:DEFINES]; [:HAS_METHOD]", "[:DEFINES]; [:HAS_METHOD]"},
        AnnotationCase{"methods always end at functions",
                       "MATCH (c:Class)-[:HAS_METHOD]->(f:Function) RETURN c.name, f.name", kTarget,
                       "[:HAS_METHOD] no-paths", "[:HAS_METHOD] no-paths no-target-check"},
        AnnotationCase{"read against the arrow, the start type counts",
                       "MATCH (f:Function)<-[:HAS_METHOD]-(c:Class) RETURN c.name, f.name", kTarget,
                       "[:HAS_METHOD] no-paths", "[:HAS_METHOD] no-paths no-target-check"},
        AnnotationCase{"both directions keep the test",
                       "MATCH (a:File)-[:DEFINES]-(f:Function) RETURN a.name, f.name", kTarget, "[:DEFINES] no-paths",
                       "[:DEFINES] no-paths"},
        AnnotationCase{"another far label keeps the test", "MATCH (c:Class)-[:HAS_METHOD]->(f:File) RETURN c.name",
                       kTarget, "[:HAS_METHOD] no-paths", "[:HAS_METHOD] no-paths"},
        AnnotationCase{"a type without endpoints keeps the test",
                       "MATCH (c:Class)-[:HAS_METHOD|OWNS]->(f:Function) RETURN c.name, f.name", kTarget,
                       "[:HAS_METHOD|OWNS] no-paths", "[:HAS_METHOD|OWNS] no-paths"},
        // With no relationship the far node is the start, a Class, which no relationship vouches for.
        AnnotationCase{"a path of no relationship keeps the test",
                       "MATCH (c:Class)-[:HAS_METHOD*0..1]->(f:Function) RETURN c.name, f.name", kTarget,
                       "[:HAS_METHOD*0..1]", "[:HAS_METHOD*0..1]"}),
    [](const auto& info) { return case_name(info.param.label); });

// An existence test asks whether one path exists, whatever the projection does with the rows, so its qualifying
// relationships need no paths; a COUNT subquery counts paths, so its relationship keeps them. From main, CALLS*1..3
// makes three paths to two ends; recur's one self-loop makes a path back to itself only through one relationship
// taken twice, which a shared type must still rule out.
TEST(FastVarLengthPaths, ExistenceTestsNeedNoPathsButCountedPatternsKeepThem) {
  struct Case {
    std::string text;
    std::vector<std::string> rows;
    std::string subquery_pattern;  // the pattern the statement's subquery holds
    std::size_t pathless;          // its relationships that need no path info
  };
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  for (const Case& c : {
           Case{"MATCH (a:Function) WHERE EXISTS { (a)-[:CALLS*1..3]->(:Function {name: 'util'}) } RETURN a.name",
                {S("helper"), S("main")}, "(a)-[:CALLS*1..3]->(:Function {name: 'util'})", 1},
           Case{"MATCH (a:Function {name: 'main'}) WHERE NOT EXISTS { (a)-[:CALLS*1..3]->(b) } RETURN a.name", {},
                "(a)-[:CALLS*1..3]->(b)", 1},
           Case{"MATCH (a:Function) WHERE EXISTS { (a)-[r:CALLS*1..3]->(b) } RETURN a.name",
                {S("helper"), S("left"), S("main"), S("ping"), S("pong"), S("recur")}, "(a)-[r:CALLS*1..3]->(b)", 0},
           Case{"MATCH (a:Function) WHERE EXISTS { (a)-[:CALLS]->(x)-[:CALLS*1..2]->(a) } RETURN a.name",
                {S("ping"), S("pong")}, "(a)-[:CALLS]->(x)-[:CALLS*1..2]->(a)", 0},
           Case{"MATCH (a:Function {name: 'main'}) RETURN COUNT { (a)-[:CALLS*1..3]->(b) } AS n", {"Int64(3)"},
                "(a)-[:CALLS*1..3]->(b)", 1},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rows_of(graph, c.text, false), in_order(c.rows, false));
    const Plan subquery = cypher::testing::plan_ok("MATCH " + c.subquery_pattern + " RETURN 1");
    const KeptMatch match = subquery.steps.front().kept_required_match();
    ASSERT_TRUE(match);
    std::vector<PatternElementPlace> places;
    append_pathless_var_length_places(match->patterns, places);
    EXPECT_EQ(places.size(), c.pathless);
  }
}

// A relationship a statement creates keeps the recorded endpoint types whole, so that a label test the
// planner leaves out on their word still holds: the class's new method of another type is not a Function.
TEST(SkippedTargetCheck, HoldsAfterAStatementCreatesARelationshipToAnotherType) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph_with_endpoints();
  DirGraph& graph = *graph_handle;
  const auto created = write::execute_mut(
      graph, "MATCH (c:Class {name: 'Gadget'}), (f:File {name: 'b.py'}) CREATE (c)-[:HAS_METHOD]->(f)",
      ExecuteOptions{});
  ASSERT_TRUE(created.has_value()) << created.error().message();
  const Plan plan =
      planned_without(graph, "MATCH (c:Class)-[:HAS_METHOD]->(f:Function) RETURN c.name, f.name", {}, no_params());
  EXPECT_EQ(annotations(plan), "[:HAS_METHOD] no-paths");
  EXPECT_EQ(rows_of(graph, "MATCH (c:Class)-[:HAS_METHOD]->(f:Function) RETURN c.name, f.name", false),
            in_order({cells({S("Gadget"), S("ping")}), cells({S("Widget"), S("helper")}),
                      cells({S("Widget"), S("util")})},
                     false));
}

// The matcher leaves out the label tests the MATCH step lists, on every road a kept MATCH runs. The graph's
// record is made to claim that every DEFINES ends at a Class while the stored ones end at Functions: a far
// node whose test the matcher still runs shows as a missing row.
struct UncheckedFarNodeCase {
  std::string label;
  std::string text;
  std::vector<std::string> tested;    // the rows with the pass off
  std::vector<std::string> untested;  // and with the label test left out on the record's word
};

void PrintTo(const UncheckedFarNodeCase& c, std::ostream* out) { *out << c.text; }

class SkippedTargetCheckRoads : public ::testing::TestWithParam<UncheckedFarNodeCase> {};

TEST_P(SkippedTargetCheckRoads, TheMatcherLeavesOutTheStepsLabelTests) {
  const UncheckedFarNodeCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  DirGraph& graph = *graph_handle;
  dir_graph::record_graph_connection_endpoint_types(graph, "IMPORTS", "File", "File", {});
  dir_graph::record_graph_connection_endpoint_types(graph, "DEFINES", "File", "Class", {});
  const auto rows = [&](std::set<std::string> skipped) {
    const PlanRun run = run_plan_rows(graph, planned_without(graph, c.text, std::move(skipped), no_params()), no_params());
    EXPECT_EQ(run.error, "");
    std::vector<std::string> sorted = run.rows;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  };
  EXPECT_EQ(rows({kTarget}), c.tested);
  EXPECT_EQ(rows({}), c.untested);
}

INSTANTIATE_TEST_SUITE_P(
    Planner, SkippedTargetCheckRoads,
    ::testing::Values(
        UncheckedFarNodeCase{"one pattern", "MATCH (f:File)-[:DEFINES]->(c:Class) RETURN f.name, c.name", {},
                             {cells({S("a.py"), S("helper")}), cells({S("a.py"), S("main")}),
                              cells({S("b.py"), S("util")})}},
        UncheckedFarNodeCase{"the second hop of a pattern",
                             "MATCH (x:File)-[:IMPORTS]->(y:File)-[:DEFINES]->(c:Class) RETURN x.name, c.name",
                             {},
                             {cells({S("a.py"), S("util")})}},
        UncheckedFarNodeCase{"the second pattern of a clause",
                             "MATCH (k:Class {name: 'Gadget'}), (f:File {name: 'b.py'})-[:DEFINES]->(c:Class) "
                             "RETURN k.name, c.name",
                             {},
                             {cells({S("Gadget"), S("util")})}},
        UncheckedFarNodeCase{"an optional match",
                             "MATCH (f:File {name: 'b.py'}) OPTIONAL MATCH (f)-[:DEFINES]->(c:Class) RETURN c.name",
                             {cells({kNull})},
                             {cells({S("util")})}},
        UncheckedFarNodeCase{"rows streamed into an aggregate",
                             "MATCH (f:File)-[:DEFINES]->(c:Class) RETURN c.name, count(*)",
                             {},
                             {cells({S("helper"), I(1)}), cells({S("main"), I(1)}),
                              cells({S("util"), I(1)})}}),
    [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
