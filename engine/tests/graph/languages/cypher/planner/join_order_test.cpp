/*
 * Tests that the planner starts matching from the cheapest place and that its rewrites leave the
 * answers alone. Plans are built with chosen passes switched off, their MATCH clauses are written
 * back as text to compare the order, and the plans are run to compare sorted rows. Fixed cases
 * cover the order with and without cached relationship counts, what EXPLAIN shows, and the node
 * estimates that the order rests on. Random statements then compare each listed pass switched off
 * with all passes on. The last test checks when a graph loaded from a file builds its id index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "planned_statement.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/planner/cardinality_estimate.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/statement/clause_pipeline.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// The passes switched off one at a time by the differential tests: those that choose where matching starts,
// and the simplifications that rewrite hops, counts and OR chains.
const std::vector<std::string> kOrderingPasses{"reorder_match_clauses", "reorder_cyclic_pattern_edges",
                                               "optimize_pattern_start_node", "reorder_match_patterns",
                                               "reorder_predicates_by_cost", "lower_fixed_var_length_hops",
                                               "rewrite_count_bound_var_to_star", "hoist_with_where",
                                               "fold_or_to_in", "mark_fast_var_length_paths",
                                               "mark_disjoint_fixed_trails", "mark_skip_target_type_check",
                                               "anchor_element_id", "fold_pass_through_with",
                                               "push_distinct_into_match", "extract_pushable_rel_predicates",
                                               "fold_aliasing_with", "hoist_terminal_return_over_with_top_k"};

// The parameters are static because callers keep their address, in the executor and in the execute
// options, and read them later.
const param::QueryParams& test_params() {
  static const param::QueryParams params{{"id", Value::string("fn:util")}, {"name", Value::string("helper")}};
  return params;
}

// An empty set leaves every pass on. A name in `skipped` turns that one pass off, which is how the
// tests get a plan to compare with.
Plan planned(const DirGraph& graph, std::string_view text, std::set<std::string> skipped) {
  return planned_without(graph, text, std::move(skipped), test_params());
}

// The MATCH and OPTIONAL MATCH clauses of the plan as Cypher text, one per line.
std::string match_text(const Plan& plan) {
  std::string out;
  for (const PlanStep& clause : plan.steps) {
    if (!clause.kept_match()) continue;
    // Each clause is put in a query of its own because the formatter takes a whole query.
    // Conditions that the planner moved into the match hints don't show in the text: with WHERE
    // c.lines > 20 the expected clause has no trace of it. Tests that use this text therefore
    // compare rows too.
    CypherQuery one;
    one.clauses.push_back(*clause_standing_for(clause));
    if (!out.empty()) out += "\n";
    out += format_query(one);
  }
  return out;
}

// The rows as a sorted list: a pass may change the order rows come in, never which rows.
std::vector<std::string> sorted_rows(const DirGraph& graph, const Plan& plan) {
  executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.params = &test_params();
  ex.functions = &executor::scalar_functions::engine_scalar_functions();
  // The pipeline starts from an empty result set, and `planned` and this run use the same
  // parameters, so a value such as $id means the same to both.
  auto rows = run_clause_pipeline(ex, plan.steps, executor::ResultSet{});
  // A failed run becomes a single row starting with "error: ". Two plans that fail alike would
  // compare equal, so a caller that needs real answers has to look for that prefix.
  if (!rows) return {"error: " + rows.error()};
  std::vector<std::string> out = shown_rows(rows_to_table(ex, std::move(*rows)));
  // Sorting keeps repeated rows, so a pass that drops or doubles a row is still caught.
  std::sort(out.begin(), out.end());
  return out;
}

// ---- the plan before and after each ordering pass ----

struct OrderCase {
  std::string label;
  std::string text;
  std::string pass;  // switched off for the "before" plan
  std::string before;
  // Expected with every pass on. Where it equals `before`, the case states that the pass must
  // leave this statement alone.
  std::string after;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.text; }

class OrderingPassPlans : public SharedCodeGraphTest<OrderCase> {};

TEST_P(OrderingPassPlans, StartsAtTheMostSelectiveAnchorWhicheverSideItIsWrittenOn) {
  const OrderCase& c = GetParam();
  // Just the named pass is off here, so any difference between the two texts comes from that pass,
  // including what it enables in the others.
  const Plan without = planned(*graph_, c.text, {c.pass});
  const Plan with = planned(*graph_, c.text, {});
  EXPECT_EQ(match_text(without), c.before);
  EXPECT_EQ(match_text(with), c.after);
  // The text shows the order but not the moved conditions. If a condition stayed at its old
  // position while the nodes were reversed, it would test the wrong node, and that shows up here.
  EXPECT_EQ(sorted_rows(*graph_, with), sorted_rows(*graph_, without));
}

const std::string kStart = "optimize_pattern_start_node";

// Most cases turn a pattern round, which swaps the ends and flips each arrow: (c)-[:CALLS]->(f
// {id}) becomes (f {id})<-[:CALLS]-(c). A named path and a relationship list stay as written,
// since reversing them would reverse the order of their elements. With an earlier MATCH binding c,
// c is already the cheapest start. For the comma patterns, Class has 2 nodes against 9 for
// Function and goes first, while File and Class cost the same and keep their order.
INSTANTIATE_TEST_SUITE_P(
    Planner, OrderingPassPlans,
    ::testing::Values(
        OrderCase{"callers anchored second", "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN c.name", kStart,
                  "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id})",
                  "MATCH (f:Function {id: $id})<-[:CALLS]-(c:Function)"},
        OrderCase{"callers anchored first", "MATCH (f:Function {id: $id})<-[:CALLS]-(c:Function) RETURN c.name", kStart,
                  "MATCH (f:Function {id: $id})<-[:CALLS]-(c:Function)",
                  "MATCH (f:Function {id: $id})<-[:CALLS]-(c:Function)"},
        OrderCase{"callees anchored second", "MATCH (g:Function)<-[:CALLS]-(f:Function {id: $id}) RETURN g.name", kStart,
                  "MATCH (g:Function)<-[:CALLS]-(f:Function {id: $id})",
                  "MATCH (f:Function {id: $id})-[:CALLS]->(g:Function)"},
        OrderCase{"two hops anchored second", "MATCH (c)-[:CALLS]->()-[:CALLS]->(f:Function {id: $id}) RETURN c.name",
                  kStart, "MATCH (c)-[:CALLS]->()-[:CALLS]->(f:Function {id: $id})",
                  "MATCH (f:Function {id: $id})<-[:CALLS]-()<-[:CALLS]-(c)"},
        OrderCase{"anchor in WHERE instead of a map",
                  "MATCH (c:Function)-[:CALLS]->(f:Function) WHERE f.id = $id RETURN c.name", kStart,
                  "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id})",
                  "MATCH (f:Function {id: $id})<-[:CALLS]-(c:Function)"},
        // The conditions moved into the node read last go with it to the front; on the anchor they would
        // leave no row (util has 5 lines and its name starts with "u").
        OrderCase{"a range on the far node follows it",
                  "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) WHERE c.lines > 20 RETURN c.name", kStart,
                  "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id})",
                  "MATCH (f:Function {id: $id})<-[:CALLS]-(c:Function)"},
        OrderCase{"an IN list on the far node follows it",
                  "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) WHERE c.name IN ['helper', 'lonely'] "
                  "RETURN c.name",
                  kStart, "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id})",
                  "MATCH (f:Function {id: $id})<-[:CALLS]-(c:Function)"},
        OrderCase{"a text match on the far node follows it",
                  "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) WHERE c.name STARTS WITH 'ma' RETURN c.name",
                  kStart, "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id})",
                  "MATCH (f:Function {id: $id})<-[:CALLS]-(c:Function)"},
        OrderCase{"an optional match stays optional",
                  "OPTIONAL MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN c.name", kStart,
                  "OPTIONAL MATCH (c:Function)-[:CALLS]->(f:Function {id: $id})",
                  "OPTIONAL MATCH (f:Function {id: $id})<-[:CALLS]-(c:Function)"},
        OrderCase{"the second pattern alone",
                  "MATCH (m {id: 'fn:main'}), (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN m.name, c.name",
                  kStart, "MATCH (m {id: 'fn:main'}), (c:Function)-[:CALLS]->(f:Function {id: $id})",
                  "MATCH (m {id: 'fn:main'}), (f:Function {id: $id})<-[:CALLS]-(c:Function)"},
        OrderCase{"undirected stays undirected", "MATCH (c:Function)-[:CALLS]-(f:Function {id: $id}) RETURN c.name",
                  kStart, "MATCH (c:Function)-[:CALLS]-(f:Function {id: $id})",
                  "MATCH (f:Function {id: $id})-[:CALLS]-(c:Function)"},
        OrderCase{"a path keeps its direction",
                  "MATCH p = (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN length(p)", kStart,
                  "MATCH p = (c:Function)-[:CALLS]->(f:Function {id: $id})",
                  "MATCH p = (c:Function)-[:CALLS]->(f:Function {id: $id})"},
        OrderCase{"a relationship list keeps its direction",
                  "MATCH (c:Function)-[r:CALLS*1..2]->(f:Function {id: $id}) RETURN size(r)", kStart,
                  "MATCH (c:Function)-[r:CALLS*1..2]->(f:Function {id: $id})",
                  "MATCH (c:Function)-[r:CALLS*1..2]->(f:Function {id: $id})"},
        OrderCase{"an earlier MATCH binds the first node",
                  "MATCH (c:Function {name: $name}) MATCH (c)-[:CALLS]->(f:Function) RETURN f.name", kStart,
                  "MATCH (c:Function {name: $name})\nMATCH (c)-[:CALLS]->(f:Function)",
                  "MATCH (c:Function {name: $name})\nMATCH (c)-[:CALLS]->(f:Function)"},
        OrderCase{"the smaller label first", "MATCH (f:Function), (k:Class) RETURN f.name, k.name",
                  "reorder_match_patterns", "MATCH (f:Function), (k:Class)", "MATCH (k:Class), (f:Function)"},
        OrderCase{"equal costs keep the written order", "MATCH (a:File), (k:Class) RETURN a.name, k.name",
                  "reorder_match_patterns", "MATCH (a:File), (k:Class)", "MATCH (a:File), (k:Class)"},
        OrderCase{"a cycle of equal costs stays",
                  "MATCH (a:Function)-[:CALLS]->(b:Function)-[:CALLS]->(a) RETURN a.name, b.name",
                  "reorder_cyclic_pattern_edges",
                  "MATCH (a:Function)-[:CALLS]->(b:Function)-[:CALLS]->(a)",
                  "MATCH (a:Function)-[:CALLS]->(b:Function)-[:CALLS]->(a)"},
        OrderCase{"a cycle rotates to its anchor",
                  "MATCH (a:Function)-[:CALLS]->(b:Function)-[:CALLS]->(c {id: 'fn:pong'})-[:CALLS]->(a) RETURN a.name",
                  "reorder_cyclic_pattern_edges",
                  "MATCH (a:Function)-[:CALLS]->(b:Function)-[:CALLS]->(c {id: 'fn:pong'})-[:CALLS]->(a)",
                  "MATCH (c {id: 'fn:pong'})-[:CALLS]->(a:Function)-[:CALLS]->(b:Function)-[:CALLS]->(c)"},
        OrderCase{"the id-anchored MATCH first",
                  "MATCH (a:Function)-[:CALLS]->(b) MATCH (a {id: 'fn:main'})-[:CALLS]->(c) RETURN b.name, c.name",
                  "reorder_match_clauses",
                  "MATCH (a:Function)-[:CALLS]->(b)\nMATCH (a {id: 'fn:main'})-[:CALLS]->(c)",
                  "MATCH (a {id: 'fn:main'})-[:CALLS]->(c)\nMATCH (a:Function)-[:CALLS]->(b)"},
        OrderCase{"MATCH clauses sharing no variable stay",
                  "MATCH (a:Function)-[:CALLS]->(b) MATCH (x {id: 'fn:main'})-[:CALLS]->(c) RETURN b.name, c.name",
                  "reorder_match_clauses",
                  "MATCH (a:Function)-[:CALLS]->(b)\nMATCH (x {id: 'fn:main'})-[:CALLS]->(c)",
                  "MATCH (a:Function)-[:CALLS]->(b)\nMATCH (x {id: 'fn:main'})-[:CALLS]->(c)"}),
    [](const auto& info) { return case_name(info.param.label); });

// ---- with relationship counts in the graph's cache ----

struct CountedCase {
  std::string label;
  std::string text;
  std::string pass;
  // There is no "before" text here: the test plans the statement itself before the counts are
  // cached and requires a different result.
  std::string after;
};

void PrintTo(const CountedCase& c, std::ostream* out) { *out << c.text; }

class OrderingWithCachedCounts : public ::testing::TestWithParam<CountedCase> {};

// Counts in the fixture: CALLS 7, DEFINES 3, HAS_METHOD 3, IMPORTS 1.
TEST_P(OrderingWithCachedCounts, TheRarerRelationshipTypeGoesFirst) {
  const CountedCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  // The comparison needs a graph whose counts are not cached yet; otherwise `uncached` would
  // already be planned with them.
  ASSERT_FALSE(dir_graph::has_edge_type_counts(graph));
  const std::string uncached = match_text(planned(graph, c.text, {}));
  // Called for its effect of filling the graph's cache; the returned counts are not used.
  dir_graph::edge_type_counts(graph);
  ASSERT_TRUE(dir_graph::has_edge_type_counts(graph));
  const Plan with = planned(graph, c.text, {});
  EXPECT_EQ(match_text(with), c.after);
  // Without this check a case would also pass if the planner chose the same order without looking
  // at the counts.
  EXPECT_NE(match_text(with), uncached);
  // Both plans are made with the counts in the cache, so the pass is the one thing that differs
  // between them.
  EXPECT_EQ(sorted_rows(graph, with), sorted_rows(graph, planned(graph, c.text, {c.pass})));
}

// In the first case both clauses start at the same id, so the relationships decide: 3 HAS_METHOD
// against 7 CALLS puts the second clause first. In the cycle, f can be left over DEFINES (3) or
// back over IMPORTS (1). The walk takes IMPORTS, so a<-[:IMPORTS]-f is written from f as
// f-[:IMPORTS]->a, the edge between h and a flips as well, and DEFINES closes the cycle at f.
INSTANTIATE_TEST_SUITE_P(
    Planner, OrderingWithCachedCounts,
    ::testing::Values(
        CountedCase{"the clause over fewer relationships first",
                    "MATCH (a {id: 'fn:helper'})-[:CALLS]->(c) MATCH (a {id: 'fn:helper'})<-[:HAS_METHOD]-(k) "
                    "RETURN c.name, k.name",
                    "reorder_match_clauses",
                    "MATCH (a {id: 'fn:helper'})<-[:HAS_METHOD]-(k)\nMATCH (a {id: 'fn:helper'})-[:CALLS]->(c)"},
        CountedCase{"a cycle walks back over the rarer type",
                    "MATCH (a:Function)<-[:IMPORTS]-(f {id: 'file:a.py'})-[:DEFINES]->(h:Function)<-[:DEFINES]-(a) "
                    "RETURN h.name",
                    "reorder_cyclic_pattern_edges",
                    "MATCH (f {id: 'file:a.py'})-[:IMPORTS]->(a:Function)-[:DEFINES]->(h:Function)<-[:DEFINES]-(f)"}),
    [](const auto& info) { return case_name(info.param.label); });

// ---- EXPLAIN of the agent shapes ----

class AgentShapeExplain : public SharedCodeGraphTest<std::string> {};

// Each shape is checked twice: in the plan, for the position of the id condition, and in the
// EXPLAIN table, for the name of the pass that put it there.
TEST_P(AgentShapeExplain, ShowsTheAnchorFirstAndTheReversingPass) {
  ExecuteOptions options;
  options.params = &test_params();
  const std::string text = "EXPLAIN " + GetParam();
  // The plan table names clauses, not element order, so the order is read from the plan EXPLAIN renders.
  const auto planned = plan_statement(*graph_, text, options, nullptr);
  ASSERT_TRUE(planned.has_value()) << planned.error().message();
  // front() on an empty vector is undefined, so the test has to stop here when the plan has no
  // steps.
  ASSERT_FALSE(planned->plan->steps.empty());
  const std::string first_clause = render_step(planned->plan->steps.front());
  // The first element the matcher reaches is the node with the id.
  const std::size_t first_node = first_clause.find("Node(NodePattern");
  ASSERT_NE(first_node, std::string::npos) << first_clause;
  const std::size_t first_edge = first_clause.find("Edge(EdgePattern");
  const std::size_t id_condition = first_clause.find("\"id\": EqualsParam");
  // The condition must be rendered before the first relationship, which places it on the node that
  // matching starts from. If the condition is missing, find returns npos, the largest size_t, and
  // the comparison fails as it should.
  EXPECT_LT(id_condition, first_edge) << first_clause;
  const auto plan = execute_read(*graph_, text, options);
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  const std::vector<std::string> rows = shown_rows(*plan);
  // The pass is looked for in any row, so passes added to the table before or after it don't
  // disturb the test.
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
    return row.find(S("OptimizerPass optimize_pattern_start_node")) != std::string::npos;
  })) << ::testing::PrintToString(rows);
}

// The last two shapes give the id in a WHERE. They hold just when the equality is first moved into
// the node, because the test looks for it inside the rendered pattern. Tests are named by
// position, shape0 to shape4, so a shape inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Planner, AgentShapeExplain,
    ::testing::Values("MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN c.name",
                      "MATCH (g:Function)<-[:CALLS]-(f:Function {id: $id}) RETURN g.name",
                      "MATCH (c:Function)-[:CALLS]->()-[:CALLS]->(f:Function {id: $id}) RETURN DISTINCT c.name",
                      "MATCH (c:Function)-[:CALLS]->(f:Function) WHERE f.id = $id RETURN c.name",
                      "MATCH (g:Function)<-[:CALLS]-(f:Function) WHERE f.id = $id RETURN g.name"),
    [](const auto& info) { return "shape" + std::to_string(info.index); });

// ---- the estimate behind them ----

struct EstimateCase {
  std::string label;
  // Must begin with a node, since the test takes the first element of the first pattern as one;
  // std::get throws on anything else.
  std::string pattern;
  std::uint64_t expected;
};

void PrintTo(const EstimateCase& c, std::ostream* out) { *out << c.pattern; }

class NodeEstimate : public SharedCodeGraphTest<EstimateCase> {};

TEST_P(NodeEstimate, CountsFromLabelsIdsAndSelectivity) {
  const EstimateCase& c = GetParam();
  const Plan query = cypher::testing::plan_ok("MATCH " + c.pattern + " RETURN 1");
  const auto& node = std::get<NodePattern>(query.steps.front().kept_required_match()->patterns.front().elements.front().v);
  // The planner may have moved conditions out of the node into the hints. Those of element 0 in
  // pattern 0 are passed along, so that the estimate sees all that restricts the node.
  const auto moved = pattern_hints_of(query.steps.front().match_hints, 0).conditions_of(0);
  EXPECT_EQ(planner::estimate_node_cardinality(node, moved, *graph_, nullptr), c.expected);
}

// The 9 functions and 2 classes give 11 for the alternative labels. A label that no node has
// counts as 1, not 0. A bare (n) gets the largest 64-bit value, so a node with any smaller
// estimate is preferred as the start.
INSTANTIATE_TEST_SUITE_P(
    Planner, NodeEstimate,
    ::testing::Values(EstimateCase{"label count", "(n:Function)", 9},
                      EstimateCase{"absent label counts one", "(n:Nothing)", 1},
                      EstimateCase{"no label and no condition never starts", "(n)",
                                   std::numeric_limits<std::uint64_t>::max()},
                      EstimateCase{"an id names one node", "(n:Function {id: 'fn:main'})", 1},
                      EstimateCase{"an id without a label names one node", "(n {id: $id})", 1},
                      // Nine functions with nine distinct names: the statistics divide by nine.
                      EstimateCase{"equality divides by the distinct values", "(n:Function {name: 'x'})", 1},
                      EstimateCase{"alternative labels add up", "(n:Function|Class)", 11}),
    [](const auto& info) { return case_name(info.param.label); });

// ---- no ordering pass changes a result ----

// Statements of the agent shapes, drawn at random: anchors on either side, both directions, WHERE or map
// conditions, comma patterns, chains of MATCH clauses, cycles and WHERE chains of unequal costs; fixed-length
// relationships, counts of pattern variables, OR chains of equalities (with a null and a float member) and
// WITH ... WHERE over names passed on, renamed or rebound.
std::string random_statement(std::mt19937& random) {
  // Each call draws one number. Adding a call or an option shifts what later draws give, so the
  // statements that follow change even with the same seed.
  const auto pick = [&](const std::vector<std::string>& options) { return options[random() % options.size()]; };
  const std::string label = pick({":Function", ":Class", ":File", ""});
  const std::string anchor = pick({" {id: $id}", " {id: 'fn:main'}", " {name: $name}", " {id: 'cls:Widget'}", ""});
  const std::string type = pick({":CALLS", ":HAS_METHOD", ":DEFINES", ""});
  const std::string arrow_left = pick({"-", "<-"});
  // A hop that starts with "<-" has to end with "-", so that it doesn't point both ways. The
  // results are forms such as -[:CALLS]->, -[:CALLS]- and <-[:CALLS]-.
  const std::string arrow_right = arrow_left == "<-" ? "-" : pick({"->", "-"});
  const std::string hop = arrow_left + "[" + type + "]" + arrow_right;
  const std::string value = pick({"'main'", "$name", "'util'", "null", "'ping'"});
  // 5.0 equals a stored 5 and null equals nothing. An OR chain folded into an IN list has to keep
  // both behaviours, also under the NOT that one of the shapes adds.
  const std::string lines = pick({"5", "30", "5.0", "null", "3"});
  // The parts above are drawn even when the chosen shape doesn't use them. Of the 16 shapes, 5 has
  // no case of its own and falls to the default, the two-node cycle.
  switch (random() % 16) {
    case 15: {
      // The second MATCH may start from a name that the WITH does not pass on. After `WITH a`, a
      // pattern starting at b binds a new b, so folding the WITH away must not join it to the old
      // one.
      const std::string again = pick({"a", "b"});
      return "MATCH (a" + label + ")" + hop + "(b) WITH " + pick({"a, b", "a", "b", "a AS a, b", "b AS a"}) +
             " MATCH (" + again + ")-[:CALLS]->(c) RETURN " + again + ".name, c.name";
    }
    case 14:
      return "MATCH (a" + label + ")" + hop + "(b) WHERE elementId(" + pick({"a", "b"}) + ") = '" +
             pick({"0", "2", "5", "11", "400"}) + "' RETURN a.name, b.name";
    // The returned forms ignore repeated rows, so the matcher may keep fewer paths as long as it
    // reaches the same nodes. The range 0..2 includes the path of length zero, where b is a
    // itself.
    case 11:
      return "MATCH (a" + label + ")" + arrow_left + "[" + type + "*" + pick({"0..2", "1..3", "1..2"}) + "]" +
             arrow_right + "(b) RETURN DISTINCT " +
             pick({"b.name", "a.name, b.name", "count(DISTINCT b)", "min(b.lines), max(b.name)"});
    // A relationship may not be used twice in one pattern. With :HAS_METHOD or :DEFINES on the
    // first hop the two can't be the same relationship, but with :CALLS or no type they can, and
    // the check has to stay.
    case 12: return "MATCH (a" + label + ")" + hop + "(b)-[:CALLS]->(c) RETURN a.name, c.name";
    // The far label is drawn apart from the relationship type, so it may rule out nodes that the
    // type reaches; a plan that skips the label check must not let those through.
    case 13:
      return "MATCH (a" + label + ")" + hop + "(b" + pick({":Function", ":Class", ":File"}) + ") RETURN a.name, b.name";
    // The WHERE reads names as the WITH leaves them. After `b AS a, a AS b`, a.name is the name of
    // the old b, so moving the condition before the WITH means translating the names.
    case 10:
      return "MATCH (a" + label + ")" + hop + "(b) WITH " +
             pick({"a, b", "*", "a, b.name AS b", "b AS a, a AS b", "a, b, a.lines AS lines"}) + " WHERE a.name = " +
             value + " OR a.lines > 10 RETURN a, b";
    case 7:
      return "MATCH (a" + label + ")" + arrow_left + "[" + type + "*" + pick({"1", "2"}) + "]" + arrow_right +
             "(b) RETURN a.name, b.name";
    // The optional match may leave c null, yet its row remains and still counts for a or b.
    // Replacing count(a) by a count of rows relies on that variable being bound in each row.
    case 8:
      return "MATCH (a" + label + ")" + hop + "(b) " + pick({"", "OPTIONAL MATCH (b)-[:CALLS]->(c) "}) +
             "RETURN count(" + pick({"a", "b"}) + ")";
    // Equalities on a.name and b.lines are interleaved and mixed with a text test, so they have to
    // be grouped by property, and the text test must survive the folding.
    case 9:
      return "MATCH (a" + label + ")" + hop + "(b) WHERE " + pick({"", "NOT "}) + "(a.name = " + value +
             " OR b.lines = " + lines + " OR a.name = 'helper' OR b.name STARTS WITH 'p' OR b.lines = 12) " +
             "RETURN a.name, b.name";
    // AND binds tighter than OR, so this reads (CONTAINS and lines) or id. Conditions may be
    // reordered by cost within an arm, but not across the two.
    case 6:
      return "MATCH (a" + label + ")" + hop + "(b) WHERE a.name CONTAINS 'l' AND b.lines > 2 OR b.id = $id RETURN a.name, b.name";
    case 0: return "MATCH (a" + label + ")" + hop + "(b" + anchor + ") RETURN a.name, b.name";
    case 1: return "MATCH (a" + anchor + ")" + hop + "(b" + label + ") RETURN a.name, b.name";
    case 2:
      return "MATCH (a" + label + ")" + hop + "()" + hop + "(b:Function) WHERE b.id = $id RETURN DISTINCT a.name";
    case 3: return "MATCH (a" + label + "), (b" + anchor + ") RETURN a.name, b.name";
    // Node a is written again with the anchor in the second MATCH, which shares it with the first
    // and can therefore be moved ahead.
    case 4:
      return "MATCH (a" + label + ")" + hop + "(b) MATCH (a" + anchor + ")-[:CALLS]->(c) RETURN a.name, b.name, c.name";
    default: return "MATCH (a" + label + ")-[:CALLS]->(b)-[:CALLS]->(a) RETURN a.name, b.name";
  }
}

// On the graph as built, and with its relationships' endpoint types recorded (which some passes read).
TEST(OrderingPasses, NoneChangesTheRowsOfRandomStatements) {
  for (const dir_graph::SharedGraph& graph_handle : {shared_code_graph(), shared_code_graph_with_endpoints()}) {
  const DirGraph& graph = *graph_handle;
  // The generator is seeded afresh for each graph, so both are asked the same 300 statements and a
  // failure can be repeated.
  std::mt19937 random(20261216);
  int answered = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string text = random_statement(random);
    SCOPED_TRACE(text);
    const auto all_on = sorted_rows(graph, planned(graph, text, {}));
    // Without this check a statement that fails under every plan would count as agreement. Later
    // plans need no such check, since their error row would differ from these rows.
    ASSERT_TRUE(all_on.empty() || !all_on.front().starts_with("error: ")) << all_on.front();
    if (!all_on.empty()) ++answered;
    // One pass is off at a time, so the innermost trace names the pass whose absence changed the
    // rows.
    for (const std::string& pass : kOrderingPasses) {
      SCOPED_TRACE(pass);
      EXPECT_EQ(sorted_rows(graph, planned(graph, text, {pass})), all_on);
    }
  }
  // The comparison means something only when the statements find rows.
  EXPECT_GT(answered, 100);
  }
}

// ---- a graph loaded from a file answers id lookups from an index from the second lookup on ----

// The first lookup after the open is answered by a scan of the type's ids and builds nothing; the second
// builds the index. Both answer as the graph that was saved.
TEST(LoadedGraphIdIndex, IsBuiltOnTheSecondLookupAndAnswersAsTheSavedGraphDoes) {
  tessel::testing::TempDir dir;
  dir_graph::SharedGraph built = shared_code_graph();
  const auto path = dir / "code.tsl";
  ASSERT_TRUE(io::save_graph_locked(built, path).has_value());
  auto loaded = io::load_graph_default(path);
  ASSERT_TRUE(loaded.has_value());
  const DirGraph& graph = **loaded;
  EXPECT_FALSE(graph_id_indices(graph).has_type("Function"));

  const std::string text = "MATCH (f:Function {id: 'fn:helper'})-[:CALLS]->(g) RETURN g.name";
  // The rows come from the graph's first planned run after loading; the check two lines down
  // requires that this run left no index behind.
  const auto rows = sorted_rows(graph, planned(graph, text, {}));
  EXPECT_EQ(rows, (std::vector<std::string>{S("util")}));
  EXPECT_FALSE(graph_id_indices(graph).has_type("Function"));
  // This runs on the graph that was saved, so it does not count as a lookup on the loaded one.
  EXPECT_EQ(rows, sorted_rows(*built, planned(*built, text, {})));
  // The second run on the loaded graph has to give the same rows, though it is the one that leaves
  // the index in place.
  EXPECT_EQ(sorted_rows(graph, planned(graph, text, {})), rows);
  EXPECT_TRUE(graph_id_indices(graph).has_type("Function"));

  const auto index = dir_graph::current_id_index(graph, "Function", nullptr);
  ASSERT_NE(index, nullptr);
  // One entry for each of the fixture's nine functions: the index covers the whole type, not just
  // the id that was asked for.
  EXPECT_EQ(index->size(), 9u);
  // Asking for an unknown type gives null and must not leave an empty index behind, as the next
  // line checks.
  EXPECT_EQ(dir_graph::current_id_index(graph, "NoSuchType", nullptr), nullptr);
  EXPECT_FALSE(graph_id_indices(graph).has_type("NoSuchType"));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
