// A kept MATCH keeps the names of its patterns' slots with its plan step, made once when the plan is final, and
// every run of the plan binds its rows through them: on the first run and from the plan cache, for each row an
// OPTIONAL MATCH or a CALL body runs its match again, after a WITH that gives a name to another value, and for
// rows of one set that hold a name at different places.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/engine/engine.hpp"
#include "graph/languages/cypher/semantic/match_names_store.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"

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
    // Rows of one set that hold a name at different places, or not at all, after an OPTIONAL MATCH that found
    // nothing for some of them: each is read by its own name, not where the first row held it.
    // The row for 'lonely' binds no `g`: `k` and `h` sit one place earlier among its nodes than in the others.
    {"an OPTIONAL MATCH that finds nothing for one row",
     "UNWIND ['lonely', 'main'] AS n MATCH (f:Function {name: n}) OPTIONAL MATCH (f)-[:CALLS]->(g) "
     "WITH f, g MATCH (k:Class {name: 'Gadget'})-[:HAS_METHOD]->(h) RETURN f.name, g.name, h.name, k.name",
     {cells({S("lonely"), "Null", S("ping"), S("Gadget")}), cells({S("main"), S("helper"), S("ping"), S("Gadget")}),
      cells({S("main"), S("util"), S("ping"), S("Gadget")})}},
    {"an OPTIONAL MATCH binding a name in front of the one read",
     "MATCH (f:Function) WHERE f.name IN ['util', 'main'] OPTIONAL MATCH (c:Class)-[:HAS_METHOD]->(f) "
     "MATCH (file:File)-[:DEFINES]->(f) RETURN f.name, c.name, file.name",
     {cells({S("main"), "Null", S("a.py")}), cells({S("util"), S("Widget"), S("b.py")})}},
    // The first branch holds `file` at two places, the second at a third; the union reads one column.
    {"UNION branches holding one name at different places",
     "MATCH (f:Function) WHERE f.name IN ['util', 'main'] OPTIONAL MATCH (c:Class)-[:HAS_METHOD]->(f) "
     "MATCH (file:File)-[:DEFINES]->(f) RETURN file.name AS x "
     "UNION ALL MATCH (g:Function {name: 'ping'}) MATCH (file:File {name: 'b.py'}) RETURN file.name AS x",
     {cells({S("a.py")}), cells({S("b.py")}), cells({S("b.py")})}},
    // Names made while the rows are made: in a body's scope, in a comprehension, in a union's other branch.
    {"a CALL body that gives an outer name to another node",
     "MATCH (f:Function {name: 'main'})-[:CALLS]->(g) CALL { WITH g MATCH (f:File)-[:DEFINES]->(g) "
     "RETURN f.name AS file } RETURN f.name, g.name, file",
     {cells({S("main"), S("helper"), S("a.py")}), cells({S("main"), S("util"), S("b.py")})}},
    {"a CALL body inside a CALL body, each matching for its outer row",
     "MATCH (c:Class) CALL { WITH c MATCH (c)-[:HAS_METHOD]->(m) CALL { WITH m MATCH (m)-[:CALLS]->(g) "
     "RETURN g.name AS callee } RETURN m.name AS method, callee } RETURN c.name, method, callee",
     {cells({S("Gadget"), S("ping"), S("pong")}), cells({S("Widget"), S("helper"), S("util")})}},
    {"comprehensions naming variables while each row is made",
     "MATCH (a:Function {name: 'main'})-[:CALLS]->(b) "
     "RETURN b.name, [x IN [(b)-[:CALLS]->(c) | c.name] WHERE x <> 'main' | x + '!'] AS picked, a.name",
     {cells({S("helper"), "List([" + S("util!") + "])", S("main")}), cells({S("util"), "List([])", S("main")})}},
    {"OPTIONAL MATCH clauses that find nothing for any row",
     "MATCH (f:Function {name: 'lonely'}) OPTIONAL MATCH (f)-[:CALLS]->(g) OPTIONAL MATCH (g)-[r:CALLS]->(h) "
     "RETURN f.name, g.name, r, h.name",
     {cells({S("lonely"), "Null", "Null", "Null"})}},
    {"UNION branches that bind each other's names to other nodes",
     "MATCH (a:Function {name: 'ping'})-[:CALLS]->(b) RETURN b.name AS x, a.name AS y "
     "UNION MATCH (b:Function {name: 'main'})-[:CALLS]->(a) RETURN a.name AS x, b.name AS y",
     {cells({S("pong"), S("ping")}), cells({S("helper"), S("main")}), cells({S("util"), S("main")})}},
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

// `RETURN *` lists the names in the order the scope gained them, whichever of a row's lists holds each (nodes,
// relationships, values) and whichever clause bound it (a MATCH, a CALL body, a WITH), on the first run and from
// the plan.
TEST(MatchSlotNamesOfAStar, ListTheNamesInScopeInOneOrder) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const std::string text =
      "MATCH (main:Function {name: 'main'})-[r:CALLS]->(g) CALL { WITH g MATCH (file:File)-[:DEFINES]->(g) "
      "RETURN file.name AS defined_in } WITH g, r, defined_in, g.name AS callee MATCH (c:Class)-[:HAS_METHOD]->(g) "
      "RETURN * ORDER BY callee";
  engine::Engine engine;
  for (int run = 0; run < 2; ++run) {
    const auto result = engine.query(*graph_handle, text, {});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->columns, (std::vector<std::string>{"g", "r", "defined_in", "callee", "c"})) << "run " << run;
    ASSERT_EQ(result->rows.size(), 2u) << "run " << run;
    for (const auto& [row, callee, file, line] :
         {std::tuple{0, "helper", "a.py", 10}, std::tuple{1, "util", "b.py", 11}}) {
      ASSERT_EQ(result->rows[row].size(), 5u) << "run " << run;
      EXPECT_TRUE(result->rows[row][0].is(datatypes::ValueKind::Node)) << "run " << run;
      ASSERT_TRUE(result->rows[row][1].is(datatypes::ValueKind::Relationship)) << "run " << run;
      const Value* written_at = result->rows[row][1].as_relationship().properties.get("line");
      ASSERT_NE(written_at, nullptr) << "run " << run;
      EXPECT_EQ(datatypes::value_debug(*written_at), I(line)) << "run " << run;
      EXPECT_EQ(datatypes::value_debug(result->rows[row][2]), S(file)) << "run " << run;
      EXPECT_EQ(datatypes::value_debug(result->rows[row][3]), S(callee)) << "run " << run;
      EXPECT_TRUE(result->rows[row][4].is(datatypes::ValueKind::Node)) << "run " << run;
    }
  }
}

// Two statements of one shape whose variables trade places, each planned once and run again from its plan in
// turn with the other's: neither run binds its rows under the other statement's names.
TEST(MatchSlotNamesOfTwoPlans, StayWithTheirOwnStatement) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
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
  if (const KeptMatch match = step.kept_match()) return &match->patterns;
  return nullptr;
}

// The names of every element of the pattern, as the table gives them.
std::vector<std::string> element_names(const MatchNames& names, const Pattern& pattern) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < pattern.elements.size(); ++i)
    out.emplace_back(names.name_of(names.slot_of_element(i)));
  return out;
}

// Each kept MATCH and OPTIONAL MATCH of the plan, in the statement and in a CALL body, holds the names of the
// patterns it runs, and no other step holds any.
TEST(MatchSlotNamesOfAPlan, AreThoseOfEachStepsOwnPatterns) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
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
    EXPECT_TRUE(step->match_names->describes(patterns)) << render_step(*step);
    for (std::size_t j = 0; j < patterns.size(); ++j)
      EXPECT_EQ(element_names(step->match_names->of(j), patterns[j]), element_names(MatchNames(patterns[j]), patterns[j]));
  }
}

// The names of each kept MATCH step of a plan, in step order.
std::vector<const MatchListNames*> plan_match_names(const DirGraph& graph, const std::string& text,
                                                    const param::QueryParams& params, ParseCache& parse_cache) {
  planner::StatementOptions options;
  options.params = &params;
  options.parse_cache = &parse_cache;
  const auto planned = planner::plan_statement(graph, text, options, false, std::nullopt);
  EXPECT_TRUE(planned.has_value()) << planned.error().message();
  std::vector<const MatchListNames*> out;
  if (!planned) return out;
  each_step(planned->plan->steps, [&](const PlanStep& step) {
    if (kept_patterns(step) != nullptr) out.push_back(step.match_names.get());
  });
  return out;
}

// The names are made once for a statement text: its plan for other parameter values holds the very names the
// first plan made. A statement of another text holds names of its own, even where its patterns are named alike.
TEST(MatchSlotNamesOfAStatement, AreSharedByItsPlansAndNoOtherStatements) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  ParseCache parse_cache;
  const std::string text = "MATCH (a:Function {name: $n})-[:CALLS]->(b) MATCH (b)-[:CALLS]->(c) RETURN a.name, c.name";
  const std::string other =
      "MATCH (a:Function {name: $n})-[:CALLS]->(b) MATCH (b)-[:CALLS]->(c) RETURN c.name, a.name";
  const param::QueryParams main_params{{"n", Value::string("main")}};
  const param::QueryParams ping_params{{"n", Value::string("ping")}};
  const std::vector<const MatchListNames*> first = plan_match_names(graph, text, main_params, parse_cache);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0], nullptr);
  EXPECT_NE(first[0], first[1]);
  EXPECT_EQ(plan_match_names(graph, text, ping_params, parse_cache), first);
  const std::vector<const MatchListNames*> others = plan_match_names(graph, other, main_params, parse_cache);
  ASSERT_EQ(others.size(), 2u);
  for (const MatchListNames* names : others) EXPECT_EQ(std::count(first.begin(), first.end(), names), 0);
}

// One run of a statement through the engine and the rows it must give.
struct StatementRun {
  std::string text;
  std::string name;  // the value of $n
  std::vector<std::string> rows;  // compared sorted
};

struct SharingCase {
  std::string label;
  std::vector<StatementRun> runs;  // in order, through one engine
};

void PrintTo(const SharingCase& c, std::ostream* out) { *out << c.label; }

const std::string kCallees = "MATCH (a:Function {name: $n})-[:CALLS]->(b) RETURN a.name AS caller, b.name AS callee";
const std::string kCalleesRenamed =
    "MATCH (b:Function {name: $n})-[:CALLS]->(a) RETURN b.name AS caller, a.name AS callee";
const std::string kCallers = "MATCH (c:Function)-[:CALLS]->(f:Function {name: $n}) RETURN c.name AS caller";
const std::string kTwoHops =
    "MATCH (a:Function {name: $n})-[:CALLS]->(b) MATCH (b)-[:CALLS]->(c) RETURN a.name, b.name, c.name";
const std::string kTwoHopsChanged =
    "MATCH (a:Function {name: $n})-[:CALLS]->(c) MATCH (c)-[:CALLS]->(b) RETURN a.name, b.name, c.name";

const std::vector<SharingCase> kSharingCases = {
    {"one statement planned for each of its parameter sets",
     {{kCallees, "main", {cells({S("main"), S("helper")}), cells({S("main"), S("util")})}},
      {kCallees, "helper", {cells({S("helper"), S("util")})}},
      {kCallees, "ping", {cells({S("ping"), S("pong")})}}}},
    {"two statements with different names through one engine",
     {{kCallees, "main", {cells({S("main"), S("helper")}), cells({S("main"), S("util")})}},
      {kCalleesRenamed, "ping", {cells({S("ping"), S("pong")})}},
      {kCallees, "pong", {cells({S("pong"), S("ping")})}},
      {kCalleesRenamed, "main", {cells({S("main"), S("helper")}), cells({S("main"), S("util")})}}}},
    {"a pattern the planner reads from its other end",
     {{kCallers, "util", {cells({S("helper")}), cells({S("main")})}},
      {kCallers, "ping", {cells({S("pong")})}},
      {kCallers, "right", {cells({S("left")})}}}},
    {"a statement changed after its first run",
     {{kTwoHops, "main", {cells({S("main"), S("helper"), S("util")})}},
      {kTwoHopsChanged, "main", {cells({S("main"), S("util"), S("helper")})}},
      {kTwoHops, "ping", {cells({S("ping"), S("pong"), S("ping")})}},
      {kTwoHopsChanged, "pong", {cells({S("pong"), S("pong"), S("ping")})}}}},
};

class MatchSlotNamesOfRuns : public SharedCodeGraphTest<SharingCase> {};

// Every run plans again (each sends new parameter values), each finding the names its statement's first plan
// made: its rows bind its own names, and no run adds names to a statement that has them.
TEST_P(MatchSlotNamesOfRuns, BindEachStatementsOwnNames) {
  engine::Engine engine;
  std::vector<std::pair<std::string, std::size_t>> kept;  // names kept per text after its first run
  for (const StatementRun& run : GetParam().runs) {
    const param::QueryParams params{{"n", Value::string(run.name)}};
    engine::QueryOptions options;
    options.params = &params;
    const auto result = engine.query(*graph_, run.text, options);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    std::vector<std::string> rows = shown_rows(*result);
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> want = run.rows;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(rows, want) << run.text << " with " << run.name;
    const auto parsed = engine.parsed(run.text);
    ASSERT_TRUE(parsed.has_value());
    const std::size_t lists = (*parsed)->match_names->size();
    EXPECT_GT(lists, 0u) << run.text;
    const auto seen = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.first == run.text; });
    if (seen == kept.end()) kept.emplace_back(run.text, lists);
    else EXPECT_EQ(lists, seen->second) << run.text << " with " << run.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Statements, MatchSlotNamesOfRuns, ::testing::ValuesIn(kSharingCases),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
