/*
 * Checks that an equality between elementId(variable) and a constant is recorded as a node to
 * start matching from, without altering the statement or its rows. The first half runs the pass
 * alone on a plan over an empty graph and reads the recorded anchors back as text. The second half
 * plans whole statements on the code graph with the pass on and off, runs both plans and compares
 * their rows with each other and with a fixed answer. Both halves read the anchors through the
 * same helper, which looks at the match hints and not at the WHERE.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/planner/element_id_anchors.hpp"
#include "planned_statement.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// The anchors of every MATCH and OPTIONAL MATCH as "variable=id", in clause order.
std::string anchors_of(const Plan& query) {
  std::string out;
  for (const PlanStep& clause : query.steps) {
    if (!clause.kept_match()) continue;
    // The order within a clause is the order of `node_anchors`: for elementId(b) = 3 AND
    // elementId(a) = '4' the result is "b=3 a=4", following the WHERE and not the pattern.
    for (const auto& [variable, node] : clause.match_hints.node_anchors)
      out += (out.empty() ? "" : " ") + variable + "=" + std::to_string(node);
  }
  return out;
}

// ---- which equalities anchor which variable ----

struct AnchorCase {
  std::string label;
  std::string text;
  // An empty text means that no anchor may be recorded.
  std::string anchors;
};

void PrintTo(const AnchorCase& c, std::ostream* out) { *out << c.text; }

class ElementIdAnchors : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(ElementIdAnchors, RecordsTheConstantEqualitiesAndKeepsTheWhere) {
  // There is no entry for `missing`, so the case that reads $missing has no value to anchor on.
  static const param::QueryParams params{{"text", Value::string("42")}, {"number", Value::int64(42)},
                                         {"negative", Value::int64(-1)}};
  Plan plan = cypher::testing::plan_ok(GetParam().text);
  // The pass works on `plan` in place, so the text to compare with has to be taken before it runs.
  const std::string written = cypher::testing::format_steps(plan);
  // The graph holds no nodes, yet ids such as 42 are expected as anchors: the pass records an id
  // without asking whether a node has it.
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  const DirGraph& graph = *graph_handle;
  planner::anchor_element_id(plan, planner::PassContext{graph, params, false});
  EXPECT_EQ(anchors_of(plan), GetParam().anchors);
  // The anchor only pre-binds: the statement's text, its WHERE included, is unchanged.
  EXPECT_EQ(cypher::testing::format_steps(plan), written);
}

// '18446744073709551616' is 2^64, one more than an unsigned 64-bit integer can hold, so it gives
// no anchor. Under an OR either id may match, and starting from one node would lose the rows of
// the other. In the AND chain n is bound to 1 while the kept WHERE still demands 2 as well, so the
// statement finds nothing, with or without the anchor.
INSTANTIATE_TEST_SUITE_P(
    Planner, ElementIdAnchors,
    ::testing::Values(
        AnchorCase{"a text id", "MATCH (n) WHERE elementId(n) = '42' RETURN n", "n=42"},
        AnchorCase{"the id on the left", "MATCH (n) WHERE '42' = elementId(n) RETURN n", "n=42"},
        AnchorCase{"any case of the name, a number", "MATCH (n) WHERE ELEMENTID(n) = 42 RETURN n", "n=42"},
        AnchorCase{"a parameter holding text", "MATCH (n) WHERE elementId(n) = $text RETURN n", "n=42"},
        AnchorCase{"a parameter holding a number", "MATCH (n) WHERE elementId(n) = $number RETURN n", "n=42"},
        AnchorCase{"a plus sign", "MATCH (n) WHERE elementId(n) = '+7' RETURN n", "n=7"},
        AnchorCase{"a negative text", "MATCH (n) WHERE elementId(n) = '-1' RETURN n", ""},
        AnchorCase{"a negative number", "MATCH (n) WHERE elementId(n) = $negative RETURN n", ""},
        AnchorCase{"letters", "MATCH (n) WHERE elementId(n) = 'abc' RETURN n", ""},
        AnchorCase{"an empty text", "MATCH (n) WHERE elementId(n) = '' RETURN n", ""},
        AnchorCase{"a lone plus", "MATCH (n) WHERE elementId(n) = '+' RETURN n", ""},
        AnchorCase{"beyond 64 bits", "MATCH (n) WHERE elementId(n) = '18446744073709551616' RETURN n", ""},
        AnchorCase{"a missing parameter", "MATCH (n) WHERE elementId(n) = $missing RETURN n", ""},
        AnchorCase{"a relationship variable", "MATCH (a)-[r]->(b) WHERE elementId(r) = 5 RETURN b", ""},
        AnchorCase{"a variable of another clause", "MATCH (a) WITH a MATCH (b) WHERE elementId(a) = 5 RETURN b", ""},
        AnchorCase{"an OR is not entered", "MATCH (n) WHERE elementId(n) = 1 OR elementId(n) = 2 RETURN n", ""},
        AnchorCase{"the first of an AND chain wins",
                   "MATCH (n) WHERE elementId(n) = 1 AND n.x = 3 AND elementId(n) = 2 RETURN n", "n=1"},
        AnchorCase{"each variable once", "MATCH (a)-->(b) WHERE elementId(b) = 3 AND elementId(a) = '4' RETURN a",
                   "b=3 a=4"},
        AnchorCase{"an optional match", "MATCH (a) OPTIONAL MATCH (a)-->(b) WHERE elementId(b) = 9 RETURN b", "b=9"}),
    [](const auto& info) { return case_name(info.param.label); });

// ---- the plan before and after the pass, and the same rows ----

TEST(ElementIdAnchorPlans, StartFromTheAnchoredNodeWithTheSameRows) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  // Element ids are looked up in the graph at run time, so the cases don't depend on the order in
  // which the fixture adds its nodes.
  const std::string util = std::to_string(node_of(graph, "Function", "fn:util"));
  const std::string lonely = std::to_string(node_of(graph, "Function", "fn:lonely"));
  // 4000000000 is below 2^32 = 4294967296 and so fits a node index, which is why an anchor is
  // expected for it; 5000000000 does not fit.
  const param::QueryParams params{{"util", Value::string(util)}, {"lonely", Value::string(lonely)},
                                  {"gone", Value::string("4000000000")}};
  struct Case {
    std::string text;
    std::string anchors;
    std::vector<std::string> rows;
  };
  // The anchor leaves the other conditions in force. helper and main both call util, but f.lines >
  // 20 keeps just main. util is a Function, so anchoring g:Class to it gives no row. main does not
  // call lonely, so the optional match keeps main's row with a null beside it.
  for (const Case& c :
       {Case{"MATCH (f:Function)-[:CALLS]->(g) WHERE elementId(g) = $util RETURN f.name", "g=" + util,
             {S("helper"), S("main")}},
        Case{"MATCH (g)<-[:CALLS]-(f:Function) WHERE elementId(g) = $util AND f.lines > 20 RETURN f.name",
             "g=" + util, {S("main")}},
        Case{"MATCH (g:Class) WHERE elementId(g) = $util RETURN g.name", "g=" + util, {}},
        // An id that names no live node binds nothing; the WHERE answers for it.
        Case{"MATCH (f:Function) WHERE elementId(f) = $gone RETURN f.name", "f=4000000000", {}},
        // Node indexes are 32 bits wide: a larger id is no anchor.
        Case{"MATCH (f:Function) WHERE elementId(f) = '5000000000' RETURN f.name", "", {}},
        Case{"MATCH (a:Function {name: 'main'}) OPTIONAL MATCH (a)-[:CALLS]->(b) WHERE elementId(b) = $lonely "
             "RETURN a.name, b.name",
             "b=" + lonely, {cells({S("main"), "Null"})}}}) {
    SCOPED_TRACE(c.text);
    const Plan without = planned_without(graph, c.text, {"anchor_element_id"}, params);
    const Plan with = planned_without(graph, c.text, {}, params);
    // Shows that the skipped pass is the one that records anchors; otherwise the two runs below
    // could compare the same plan with itself.
    EXPECT_EQ(anchors_of(without), "");
    EXPECT_EQ(anchors_of(with), c.anchors);
    const PlanRun want = run_plan_rows(graph, without, params);
    const PlanRun got = run_plan_rows(graph, with, params);
    // The fixed rows catch a mistake that both plans share, which comparing the two runs alone
    // would miss.
    EXPECT_EQ(got.rows, in_order(c.rows, false));
    expect_same_rows(want, got, false);
    const Plan explained = planned_without(graph, "EXPLAIN " + c.text, {}, params);
    const auto& tags = explained.optimizer_tags;
    // The pass must be tagged exactly when it recorded an anchor: a case with no anchors expects
    // the tag to be absent.
    EXPECT_EQ(std::find(tags.begin(), tags.end(), "anchor_element_id") != tags.end(), !c.anchors.empty());
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
