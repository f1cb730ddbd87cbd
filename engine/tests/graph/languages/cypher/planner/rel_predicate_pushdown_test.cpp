/*
 * Checks that conditions on a relationship can move from the WHERE into a filter on its hop
 * without changing the rows. The tests plan a statement twice, once with the pass named by `kPass`
 * turned off and once with every pass on, run both plans on the same graph and compare the
 * results. Fixed cases also pin the plan text, the rendered filter and the row count, while a
 * seeded generator tries 400 further statements. Two tests build their starting plan by hand or
 * call the combining function directly, and the text and random tests repeat the comparison with a
 * plan from `plan_statement`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/planner/rel_predicate_pushdown.hpp"
#include "planned_statement.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// Used in two ways: in the set of passes to leave out when planning, and as the tag looked up in
// `optimizer_tags`. Both need the exact name of the pass.
const std::string kPass = "extract_pushable_rel_predicates";

// Parameters shared by the plan cases and the random statements. `$line` is 11, the line of
// main->util, `$none` tests a null that must not become a filter, and `$type` and `$types` give
// relationship types as one text and as a list.
const param::QueryParams& pushdown_params() {
  static const param::QueryParams params{
      {"line", Value::int64(11)},
      {"none", Value::null()},
      {"type", Value::string("CALLS")},
      {"types", Value::list({Value::string("CALLS"), Value::string("IMPORTS")})}};
  // The static object outlives every caller, which matters because the random test stores its
  // address in `StatementOptions`.
  return params;
}

// "r: <filter>" for every relationship element the MATCH steps' hints give a filter, type keys shown by name.
std::string filters_of(const Plan& plan) {
  std::string out;
  // The filters come out in the order of the relationships in the pattern, not of the terms in the
  // WHERE: `s.line = 20 AND r.line = 10` on a path r, s is shown as `r: ...; s: ...`.
  for (const NamedEdgeFilter& named : named_edge_filters(plan)) {
    std::string shown = render_rel_edge_predicate(named.filter.predicate);
    for (const char* type : {"CALLS", "DEFINES", "HAS_METHOD", "IMPORTS"}) {
      // A rendered filter shows a type as the number of its interned key, so the number is looked
      // up here instead of being written into the expected texts. The closing parenthesis is part
      // of the search text and keeps key 1 from matching the start of key 12.
      const std::string key = "InternedKey(" + std::to_string(storage::InternedKey::from_name(type).value) + ")";
      // Searching again from the start ends because the replacement, such as `:CALLS`, does not
      // contain the key text. A type named more than once in a filter is replaced everywhere.
      for (std::size_t at = shown.find(key); at != std::string::npos; at = shown.find(key))
        shown.replace(at, key.size(), std::string(":") + type);
    }
    // The separator goes in only once something has been written, so a plan without filters gives
    // an empty string, which the tests use to mean that nothing was pushed.
    if (!out.empty()) out += "; ";
    out += named.variable + ": " + shown;
  }
  return out;
}

// ---- the plan before and after the pass, and the same rows either way ----

struct PushCase {
  std::string label;
  std::string text;
  // The other passes still run, so this can differ from `text`: `r.line = null OR r.line = $none`
  // is expected as `r.line IN [null, $none]`, and a pattern may already be reversed to start at
  // its far node.
  std::string before;   // the plan as Cypher text with the pass off
  // Pushed conditions vanish from this text because the filters live in the hints of the MATCH
  // step. A condition that could not move must still be here.
  std::string after;    // and with every pass on
  // Empty when nothing moves. The members of an And or Or need not follow the order in `before`:
  // `type(r) = $type AND r.line = $line` prints with the line first, but its filter starts with
  // the type.
  std::string filters;  // the filters the plan carries
  std::size_t rows;     // the rows the statement finds on the code graph
};

void PrintTo(const PushCase& c, std::ostream* out) { *out << c.text; }

class RelPredicatePushdownPlans : public SharedCodeGraphTest<PushCase> {};

TEST_P(RelPredicatePushdownPlans, MovesConditionsIntoTheFilterAndKeepsTheRows) {
  const PushCase& c = GetParam();
  // Only this pass is left out, so any difference from the second plan comes from the pass or from
  // what it lets later passes do.
  const Plan without = planned_without(*graph_, c.text, {kPass}, pushdown_params());
  const Plan with = planned_without(*graph_, c.text, {}, pushdown_params());
  EXPECT_EQ(cypher::testing::format_steps(without), c.before);
  // No filter may come from elsewhere, or the reference plan would already contain what is being
  // tested.
  EXPECT_EQ(filters_of(without), "");
  EXPECT_EQ(cypher::testing::format_steps(with), c.after);
  EXPECT_EQ(filters_of(with), c.filters);
  // Both plans run on the same graph with the parameters they were planned with. The parameters
  // must match because the pass writes their values into the filter: `r.line = $line` becomes a
  // comparison with `Int64(11)`.
  const PlanRun want = run_plan_rows(*graph_, without, pushdown_params());
  const PlanRun got = run_plan_rows(*graph_, with, pushdown_params());
  expect_same_rows(want, got, false);
  // The fixed count catches a mistake that both plans share, which comparing them with each other
  // would miss.
  EXPECT_EQ(got.rows.size(), c.rows);
  // EXPLAIN names the pass exactly when it changed the plan.
  const Plan explained = planned_without(*graph_, "EXPLAIN " + c.text, {}, pushdown_params());
  const bool tagged = std::find(explained.optimizer_tags.begin(), explained.optimizer_tags.end(), kPass) !=
                      explained.optimizer_tags.end();
  // A changed plan does not need a filter: `WHERE true = true` just disappears, so the text
  // differs while `filters` is empty, and the tag is still expected. For a case such as `r.line =
  // null OR r.line = $none` both tests are false and the tag must be absent.
  EXPECT_EQ(tagged, !c.filters.empty() || c.before != c.after);
}

// CALLS carries `line` 10 (main->helper), 11 (main->util) and 20 (helper->util); its other four have none.
INSTANTIATE_TEST_SUITE_P(
    Planner, RelPredicatePushdownPlans,
    ::testing::Values(
        PushCase{"a property comparison leaves the WHERE",
                 "MATCH (a)-[r:CALLS]->(b) WHERE r.line > 10 RETURN b.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE r.line > 10 RETURN b.name",
                 "MATCH (a)-[r:CALLS]->(b) RETURN b.name",
                 "r: Property { prop: \"line\", op: Gt, value: Int64(10) }", 2},
        PushCase{"the literal on the left mirrors the operator",
                 "MATCH (a)-[r:CALLS]->(b) WHERE 10 < r.line RETURN b.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE 10 < r.line RETURN b.name",
                 "MATCH (a)-[r:CALLS]->(b) RETURN b.name",
                 "r: Property { prop: \"line\", op: Gt, value: Int64(10) }", 2},
        // The node's comparison went into the MATCH step's hints before this pass, and the walk starts there.
        PushCase{"a node condition is left to the node pattern",
                 "MATCH (a)-[r:CALLS]->(b) WHERE r.line >= 10 AND b.lines > 5 RETURN a.name",
                 "MATCH (b)<-[r:CALLS]-(a) WHERE r.line >= 10 RETURN a.name",
                 "MATCH (b)<-[r:CALLS]-(a) RETURN a.name",
                 "r: Property { prop: \"line\", op: Ge, value: Int64(10) }", 1},
        PushCase{"an OR reaching past the relationship stays whole",
                 "MATCH (a)-[r:CALLS]->(b) WHERE r.line > 10 OR b.lines = 2 RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE b.lines = 2 OR r.line > 10 RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE b.lines = 2 OR r.line > 10 RETURN a.name", "", 3},
        PushCase{"an OR about the relationship alone is one filter",
                 "MATCH (a)-[r:CALLS]->(b) WHERE r.line = 10 OR r.line IS NULL RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE r.line IS NULL OR r.line = 10 RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) RETURN a.name",
                 "r: Or([Property { prop: \"line\", op: Eq, value: Int64(10) }, PropertyIsNull { prop: \"line\" }])", 5},
        PushCase{"a negation keeps null rows out",
                 "MATCH (a)-[r:CALLS]->(b) WHERE NOT r.line > 10 RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE NOT r.line > 10 RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) RETURN a.name",
                 "r: Not(Property { prop: \"line\", op: Gt, value: Int64(10) })", 1},
        PushCase{"a type list", "MATCH (a)-[r]->(b) WHERE type(r) IN ['CALLS', 'IMPORTS'] RETURN a.name",
                 "MATCH (a)-[r]->(b) WHERE type(r) IN ['CALLS', 'IMPORTS'] RETURN a.name",
                 "MATCH (a)-[r]->(b) RETURN a.name", "r: TypeIn([:CALLS, :IMPORTS])", 8},
        PushCase{"a type list with a parameter member", "MATCH (a)-[r]->(b) WHERE type(r) IN [$type, 'IMPORTS'] RETURN a.name",
                 "MATCH (a)-[r]->(b) WHERE type(r) IN [$type, 'IMPORTS'] RETURN a.name",
                 "MATCH (a)-[r]->(b) RETURN a.name", "r: TypeIn([:CALLS, :IMPORTS])", 8},
        PushCase{"a type list parameter", "MATCH (a)-[r]->(b) WHERE type(r) IN $types RETURN a.name",
                 "MATCH (a)-[r]->(b) WHERE type(r) IN $types RETURN a.name",
                 "MATCH (a)-[r]->(b) RETURN a.name", "r: TypeIn([:CALLS, :IMPORTS])", 8},
        PushCase{"a type inequality", "MATCH (a:File)-[r]->(b) WHERE type(r) <> 'DEFINES' RETURN b.name",
                 "MATCH (a:File)-[r]->(b) WHERE type(r) <> 'DEFINES' RETURN b.name",
                 "MATCH (a:File)-[r]->(b) RETURN b.name", "r: Not(TypeIn([:DEFINES]))", 1},
        PushCase{"a type from a parameter", "MATCH (a)-[r]->(b) WHERE type(r) = $type AND r.line = $line RETURN a.name",
                 "MATCH (a)-[r]->(b) WHERE r.line = $line AND type(r) = $type RETURN a.name",
                 "MATCH (a)-[r]->(b) RETURN a.name",
                 "r: And([TypeIn([:CALLS]), Property { prop: \"line\", op: Eq, value: Int64(11) }])", 1},
        PushCase{"an empty prefix and a regular expression stay",
                 "MATCH (a)-[r:CALLS]->(b) WHERE r.note STARTS WITH '' AND r.note =~ 'a.*' RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE r.note =~ 'a.*' AND r.note STARTS WITH '' RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE r.note =~ 'a.*' AND r.note STARTS WITH '' RETURN a.name", "", 0},
        PushCase{"a text test on a built-in key", "MATCH (a)-[r:CALLS]->(b) WHERE r.type ENDS WITH 'LLS' RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE r.type ENDS WITH 'LLS' RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) RETURN a.name",
                 "r: Property { prop: \"type\", op: EndsWith, value: String(\"LLS\") }", 7},
        PushCase{"a text test from a parameter beside a node test",
                 "MATCH (a)-[r]->(b) WHERE r.type STARTS WITH $type AND b.lines > 4 RETURN a.name",
                 "MATCH (b)<-[r]-(a) WHERE r.type STARTS WITH $type RETURN a.name",
                 "MATCH (b)<-[r]-(a) RETURN a.name",
                 "r: Property { prop: \"type\", op: StartsWith, value: String(\"CALLS\") }", 4},
        PushCase{"a text test that is not on the relationship's property stays",
                 "MATCH (a)-[r:CALLS]->(b) WHERE 'CALLS' CONTAINS r.type RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE 'CALLS' CONTAINS r.type RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE 'CALLS' CONTAINS r.type RETURN a.name", "", 7},
        PushCase{"null never moves", "MATCH (a)-[r:CALLS]->(b) WHERE r.line = null OR r.line = $none RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE r.line IN [null, $none] RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE r.line IN [null, $none] RETURN a.name", "", 0},
        PushCase{"a default that fails the comparison",
                 "MATCH (a)-[r:CALLS]->(b) WHERE coalesce(r.line, 0) > 10 RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE coalesce(r.line, 0) > 10 RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) RETURN a.name",
                 "r: And([Not(PropertyIsNull { prop: \"line\" }), Property { prop: \"line\", op: Gt, value: Int64(10) "
                 "}])",
                 2},
        PushCase{"a default that passes the comparison",
                 "MATCH (a)-[r:CALLS]->(b) WHERE coalesce(r.line, 100) > 10 RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE coalesce(r.line, 100) > 10 RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) RETURN a.name",
                 "r: Or([PropertyIsNull { prop: \"line\" }, Property { prop: \"line\", op: Gt, value: Int64(10) }])", 6},
        PushCase{"the far end by its variable", "MATCH (a)-[r:CALLS]-(b) WHERE endNode(r) = b RETURN a.name, b.name",
                 "MATCH (a)-[r:CALLS]-(b) WHERE endnode(r) = b RETURN a.name, b.name",
                 "MATCH (a)-[r:CALLS]-(b) RETURN a.name, b.name", "r: EndNodeIsPeer", 7},
        PushCase{"the near end only when the far end is unnamed",
                 "MATCH (a)<-[r:CALLS]-() WHERE startNode(r) = a RETURN a.name",
                 "MATCH (a)<-[r:CALLS]-() WHERE startnode(r) = a RETURN a.name",
                 "MATCH (a)<-[r:CALLS]-() RETURN a.name", "r: StartNodeIsPeer", 1},
        PushCase{"the near end stays when the far end is named",
                 "MATCH (a)-[r:CALLS]->(b) WHERE startNode(r) = a RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE startnode(r) = a RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b) WHERE startnode(r) = a RETURN a.name", "", 7},
        PushCase{"a relationship list gets no filter",
                 "MATCH (a)-[r:CALLS*1..2]->(b) WHERE size(r) > 1 AND a.lines > 20 RETURN b.name",
                 "MATCH (a)-[r:CALLS*1..2]->(b) WHERE size(r) > 1 RETURN b.name",
                 "MATCH (a)-[r:CALLS*1..2]->(b) WHERE size(r) > 1 RETURN b.name", "", 1},
        PushCase{"a trivially true WHERE goes", "MATCH (a:Class) WHERE true = true RETURN a.name",
                 "MATCH (a:Class) WHERE true = true RETURN a.name", "MATCH (a:Class) RETURN a.name", "", 2},
        PushCase{"the filter travels with a reversed pattern",
                 "MATCH (c:Function)-[r:CALLS]->(f:Function {id: 'fn:util'}) WHERE r.line < 15 RETURN c.name",
                 "MATCH (f:Function {id: 'fn:util'})<-[r:CALLS]-(c:Function) WHERE r.line < 15 RETURN c.name",
                 "MATCH (f:Function {id: 'fn:util'})<-[r:CALLS]-(c:Function) RETURN c.name",
                 "r: Property { prop: \"line\", op: Lt, value: Int64(15) }", 1},
        PushCase{"an end test travels with a reversed pattern",
                 "MATCH (c:Function)-[r:CALLS]->(f:Function {id: 'fn:util'}) WHERE endNode(r) = f RETURN c.name",
                 "MATCH (f:Function {id: 'fn:util'})<-[r:CALLS]-(c:Function) WHERE endnode(r) = f RETURN c.name",
                 "MATCH (f:Function {id: 'fn:util'})<-[r:CALLS]-(c:Function) RETURN c.name", "r: EndNodeIsPeer", 2},
        PushCase{"each relationship takes its own conditions",
                 "MATCH (a)-[r:CALLS]->(b)-[s:CALLS]->(c) WHERE s.line = 20 AND r.line = 10 RETURN c.name",
                 "MATCH (a)-[r:CALLS]->(b)-[s:CALLS]->(c) WHERE s.line = 20 AND r.line = 10 RETURN c.name",
                 "MATCH (a)-[r:CALLS]->(b)-[s:CALLS]->(c) RETURN c.name",
                 "r: Property { prop: \"line\", op: Eq, value: Int64(10) }; s: Property { prop: \"line\", op: Eq, value: "
                 "Int64(20) }",
                 1},
        PushCase{"a relationship named twice stays in the WHERE",
                 "MATCH (a)-[r:CALLS]->(b), (c)-[r:CALLS]->(d) WHERE r.line = 10 RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b), (c)-[r:CALLS]->(d) WHERE r.line = 10 RETURN a.name",
                 "MATCH (a)-[r:CALLS]->(b), (c)-[r:CALLS]->(d) WHERE r.line = 10 RETURN a.name", "", 0},
        PushCase{"a shortest path stays", "MATCH p = shortestPath((a {id: 'fn:main'})-[r:CALLS]->(b {id: 'fn:util'})) "
                                          "WHERE r.line > 10 RETURN length(p)",
                 "MATCH p = shortestPath((a {id: 'fn:main'})-[r:CALLS]->(b {id: 'fn:util'})) WHERE r.line > 10 RETURN "
                 "length(p)",
                 "MATCH p = shortestPath((a {id: 'fn:main'})-[r:CALLS]->(b {id: 'fn:util'})) WHERE r.line > 10 RETURN "
                 "length(p)",
                 "", 1}),
    [](const auto& info) { return case_name(info.param.label); });

// ---- the pieces, where a statement cannot reach them ----

TEST(RelPredicateFilters, AndFoldsTrueAndFalseAndFlattensMembers) {
  namespace rp = rel_predicate;
  // True and False are the special operands. The three null tests differ only in their property
  // name, which is enough for the comparisons below to notice a lost, doubled or swapped member.
  const RelEdgePredicate t{rp::True{}};
  const RelEdgePredicate f{rp::False{}};
  const RelEdgePredicate a{rp::PropertyIsNull{"a"}};
  const RelEdgePredicate b{rp::PropertyIsNull{"b"}};
  const RelEdgePredicate c{rp::PropertyIsNull{"c"}};
  // True adds nothing on either side, so the other filter must come back as it is, not wrapped in
  // an And with one member.
  EXPECT_EQ(planner::and_rel_filters(t, a), a);
  EXPECT_EQ(planner::and_rel_filters(a, t), a);
  // One False decides the whole conjunction, and the result is a bare False whichever side it
  // stands on.
  EXPECT_EQ(planner::and_rel_filters(a, f), f);
  EXPECT_EQ(planner::and_rel_filters(f, t), f);
  // Two ordinary filters become an And in argument order. The extra parentheses keep the commas
  // inside the braces from splitting the macro's arguments.
  EXPECT_EQ(planner::and_rel_filters(a, b), (RelEdgePredicate{rp::And{{a, b}}}));
  // A nested And is opened up: `And{a, b}` joined with `c` must give `And{a, b, c}`, not an And
  // inside an And. The next line checks the same with the nested one on the right, where `c` has
  // to stay in front.
  EXPECT_EQ(planner::and_rel_filters(RelEdgePredicate{rp::And{{a, b}}}, c), (RelEdgePredicate{rp::And{{a, b, c}}}));
  EXPECT_EQ(planner::and_rel_filters(c, RelEdgePredicate{rp::And{{a, b}}}), (RelEdgePredicate{rp::And{{c, a, b}}}));
}

// Covers a hop that already has a filter when the pass reaches it. The plan is only inspected and
// not run, so the node index 7 need not match the end of a relationship in the graph.
TEST(RelPredicateFilters, AnExistingFilterKeepsItsAnchorAndGainsTheNewTerms) {
  Plan query = cypher::testing::plan_ok("MATCH (a)-[r:CALLS]->(b) WHERE r.line > 1 RETURN a");
  const RelEdgePredicate earlier{rel_predicate::EndNodeIs{7}};
  // The place {0, 1} means the first pattern and its second element: `a` is element 0, `r` is 1
  // and `b` is 2. The pass has to find this entry by its place and extend it.
  query.steps.front().match_hints.edge_filters.push_back(
      PlacedEdgeFilter{PatternElementPlace{0, 1}, RelEdgeFilter{earlier, EdgeFilterAnchor::Target}});
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  // The pass is called directly on the plan, so the result shows its own work without reordering
  // or fusion by other passes.
  planner::extract_pushable_rel_predicates(query, planner::PassContext{graph, no_params()});
  // The only WHERE term has moved, so its step must be gone and just the MATCH and the RETURN
  // remain.
  ASSERT_EQ(query.steps.size(), 2u);
  const std::vector<NamedEdgeFilter> filters = named_edge_filters(query);
  // One filter means that the new term joined the old one instead of adding a second entry for the
  // same hop. It is an ASSERT because the lines below read `filters[0]`.
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].variable, "r");
  EXPECT_EQ(filters[0].filter.anchor, EdgeFilterAnchor::Target);
  // The earlier term stays first and the new one is added behind it in a single And.
  EXPECT_EQ(render_rel_edge_predicate(filters[0].filter.predicate),
            "And([EndNodeIs(NodeIndex(7)), Property { prop: \"line\", op: Gt, value: Int64(1) }])");
}

// ---- text tests on relationships: the same rows as the WHERE, null never kept ----

// CALLS relationships whose `tag` holds an empty text, texts beyond ASCII, a number, a boolean, a stored null,
// a list of a text and a float; the relationships of the code graph have no tag at all.
dir_graph::SharedGraph tagged_relationship_graph() {
  dir_graph::SharedGraph graph_handle = shared_code_graph();
  DirGraph& graph = *graph_handle;
  // Looks a function node up by its id, so `f("main")` finds the node `fn:main`.
  const auto f = [&](const char* name) { return node_of(graph, "Function", std::string("fn:") + name); };
  // The empty text is still a text: `ENDS WITH ''` matches it, while `STARTS WITH 'h'` is false
  // for it and so the negation keeps it.
  add_edge(graph, f("lonely"), f("main"), "CALLS", {{"tag", Value::string("")}});
  // Accented and wide characters take several bytes in UTF-8, so prefix, suffix and substring
  // tests are tried on text where bytes and characters do not line up.
  add_edge(graph, f("lonely"), f("util"), "CALLS", {{"tag", Value::string("h\u00e9llo w\u00f6rld")}});
  add_edge(graph, f("util"), f("lonely"), "CALLS",
           {{"tag", Value::string("\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8")}});
  // The values from here that are not texts make a text test unknown rather than false. `NOT r.tag
  // STARTS WITH 'h'` therefore finds only 3 rows: the empty text, the Japanese text and `Hello`.
  add_edge(graph, f("util"), f("util"), "CALLS", {{"tag", Value::int64(5)}});
  add_edge(graph, f("main"), f("lonely"), "CALLS", {{"tag", Value::boolean(true)}});
  // A stored null must behave like a missing tag: `r.tag STARTS WITH 'h' OR r.tag IS NULL` finds 2
  // matching texts, this relationship and the 7 untagged calls, 10 in all.
  add_edge(graph, f("helper"), f("lonely"), "CALLS", {{"tag", Value::null()}});
  // The list contains a matching text but is not a text itself, so a text test must not look
  // inside it.
  add_edge(graph, f("ping"), f("lonely"), "CALLS", {{"tag", Value::list({Value::string("hello")})}});
  add_edge(graph, f("pong"), f("lonely"), "CALLS", {{"tag", Value::string("hello")}});
  // The capital letter shows that the tests respect case: this tag does not start with `h`, though
  // it does contain `ll`.
  add_edge(graph, f("left"), f("lonely"), "CALLS", {{"tag", Value::string("Hello")}});
  add_edge(graph, f("right"), f("lonely"), "CALLS", {{"tag", Value::float64(1.5)}});
  return graph_handle;
}

const param::QueryParams& text_params() {
  // `$sub` can be pushed and matches three tags. The other three must leave the test in the WHERE:
  // a number, a null and an empty text are not accepted as the searched part of a filter.
  static const param::QueryParams params{{"sub", Value::string("ll")},
                                         {"num", Value::int64(5)},
                                         {"none", Value::null()},
                                         {"empty", Value::string("")}};
  return params;
}

struct TextCase {
  std::string label;
  std::string text;
  // True also when only some of the conditions move, as with `r.tag STARTS WITH 'h' AND b.name
  // CONTAINS 'l'`, where the second is about a node.
  bool pushed;       // whether a relationship filter takes a condition
  // Counts result rows, not matched relationships, so a `count(*)` without a group gives 1
  // whatever it counted.
  std::size_t rows;  // the rows the statement finds
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.text; }

// Has a graph of its own because the tagged relationships exist only here. It is built once before
// the first case and released after the last, so cases share it and must not change it.
class RelTextFilters : public ::testing::TestWithParam<TextCase> {
 protected:
  static void SetUpTestSuite() { graph_ = tagged_relationship_graph(); }
  static void TearDownTestSuite() { graph_.reset(); }
  inline static dir_graph::SharedGraph graph_;
};

TEST_P(RelTextFilters, FindTheRowsOfTheWhere) {
  const TextCase& c = GetParam();
  // This plan keeps the test in the WHERE and serves as the measure for both plans compared with
  // it below.
  const Plan reference = planned_without(*graph_, c.text, {kPass}, text_params());
  const Plan pushed = planned_without(*graph_, c.text, {}, text_params());
  // Tells only whether something was pushed. The rendered filter is added to the message because
  // the case does not pin its text.
  EXPECT_EQ(!filters_of(pushed).empty(), c.pushed) << filters_of(pushed);
  const PlanRun want = run_plan_rows(*graph_, reference, text_params());
  // Checks the reference by itself first. A failure here points to the statement or the evaluation
  // of the WHERE, not to the pass.
  EXPECT_EQ(want.rows.size(), c.rows);
  expect_same_rows(want, run_plan_rows(*graph_, pushed, text_params()), false);
  // A fused operator either tests the filter or leaves the MATCH alone.
  planner::StatementOptions options;
  // The options take a pointer, so the parameters must live until planning is over. `text_params`
  // returns a static object, which they do not own.
  options.params = &text_params();
  auto fused = planner::plan_statement(*graph_, c.text, options, false, std::nullopt);
  // Planning can fail, and the next line reads `fused->plan`, so the test has to stop here and
  // report the error.
  ASSERT_TRUE(fused.has_value()) << fused.error().message();
  expect_same_rows(want, run_plan_rows(*graph_, *fused->plan, text_params()), false);
}

// Start and end of most statements below, with the condition placed between them. Cases that count
// rows or start at another pattern write their own RETURN and leave out `kNames`.
const std::string kHop = "MATCH (a)-[r:CALLS]->(b) WHERE ";
const std::string kNames = " RETURN a.name, b.name";

INSTANTIATE_TEST_SUITE_P(
    Planner, RelTextFilters,
    ::testing::Values(
        TextCase{"a prefix", kHop + "r.tag STARTS WITH 'h'" + kNames, true, 2},
        TextCase{"a character beyond ASCII", kHop + "r.tag CONTAINS '\u00f6'" + kNames, true, 1},
        TextCase{"a suffix of wide characters", kHop + "r.tag ENDS WITH '\u30b9\u30c8'" + kNames, true, 1},
        TextCase{"inside wide characters", kHop + "r.tag CONTAINS '\u8a9e\u30c6'" + kNames, true, 1},
        TextCase{"a negation keeps out what is not a text", kHop + "NOT r.tag STARTS WITH 'h'" + kNames, true, 3},
        TextCase{"a negated suffix", kHop + "NOT r.tag ENDS WITH 'o'" + kNames, true, 3},
        TextCase{"a negated OR of unknowns", kHop + "NOT (r.tag CONTAINS 'l' OR r.tag ENDS WITH 'xyz')" + kNames,
                 true, 2},
        TextCase{"or missing", kHop + "r.tag STARTS WITH 'h' OR r.tag IS NULL" + kNames, true, 10},
        TextCase{"two text tests", kHop + "r.tag STARTS WITH 'h' AND r.tag ENDS WITH 'd'" + kNames, true, 1},
        TextCase{"an equality with the empty text beside a text test",
                 kHop + "r.tag = '' OR r.tag CONTAINS '\u30c6'" + kNames, true, 2},
        TextCase{"a text parameter", kHop + "r.tag CONTAINS $sub" + kNames, true, 3},
        TextCase{"a number parameter stays", kHop + "r.tag STARTS WITH $num" + kNames, false, 0},
        TextCase{"a null parameter stays", kHop + "r.tag STARTS WITH $none" + kNames, false, 0},
        TextCase{"an empty suffix stays", kHop + "r.tag ENDS WITH ''" + kNames, false, 5},
        TextCase{"an empty parameter stays", kHop + "r.tag STARTS WITH $empty" + kNames, false, 5},
        TextCase{"a number literal stays", kHop + "r.tag STARTS WITH 5" + kNames, false, 0},
        TextCase{"the property as the searched part stays", kHop + "'hello world' STARTS WITH r.tag" + kNames, false,
                 2},
        TextCase{"a default for the property stays", kHop + "coalesce(r.tag, 'h') STARTS WITH 'h'" + kNames, false,
                 10},
        TextCase{"an exclusive or stays", kHop + "r.tag CONTAINS 'l' XOR r.tag STARTS WITH 'h'" + kNames, false, 1},
        TextCase{"a node test stays beside it", kHop + "r.tag STARTS WITH 'h' AND b.name CONTAINS 'l'" + kNames, true,
                 2},
        TextCase{"with an end test", kHop + "r.tag STARTS WITH 'h' AND endNode(r) = b" + kNames, true, 2},
        TextCase{"counted", kHop + "r.tag STARTS WITH 'h' RETURN count(*)", true, 1},
        TextCase{"counted per far node", "MATCH (a:Function)-[r:CALLS]->(b) WHERE r.tag CONTAINS 'l' RETURN b.name, "
                                         "count(*)",
                 true, 2},
        TextCase{"walked from the far end", "MATCH (a:Function)-[r:CALLS]->(b:Function {id: 'fn:lonely'}) WHERE "
                                            "r.tag ENDS WITH 'llo' RETURN a.name",
                 true, 2}),
    [](const auto& info) { return case_name(info.param.label); });

// EXPLAIN shows the WHERE gone and names the pass when the text test moved onto the hop, and keeps the WHERE
// when it could not move.
TEST(RelTextFilters, ExplainShowsTheTestMovedOntoTheHop) {
  const dir_graph::SharedGraph graph_handle = tagged_relationship_graph();
  const DirGraph& graph = *graph_handle;
  // Explains the same statement shape as the row cases, so only the condition decides whether the
  // WHERE remains.
  const auto plan_rows = [&](const std::string& condition) {
    return rows_of(graph, "EXPLAIN " + kHop + condition + kNames, true);
  };
  // Looks for the operation inside a row's text, in the form `S` gives a text cell, because a row
  // has other cells besides the operation.
  const auto has = [](const std::vector<std::string>& rows, const std::string& operation) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return row.find(S(operation)) != std::string::npos; });
  };
  // The whole WHERE can move here, so two signs must agree: the pass is named and no Where
  // operation is left.
  const std::vector<std::string> moved = plan_rows("r.tag STARTS WITH 'h'");
  EXPECT_TRUE(has(moved, "OptimizerPass extract_pushable_rel_predicates")) << ::testing::PrintToString(moved);
  EXPECT_FALSE(has(moved, "Where")) << ::testing::PrintToString(moved);
  // An empty prefix accepts every text but still has to refuse null and other kinds, and the pass
  // leaves it alone. The signs are therefore reversed.
  const std::vector<std::string> kept = plan_rows("r.tag STARTS WITH ''");
  EXPECT_FALSE(has(kept, "OptimizerPass extract_pushable_rel_predicates")) << ::testing::PrintToString(kept);
  EXPECT_TRUE(has(kept, "Where")) << ::testing::PrintToString(kept);
}

// ---- no plan with the pass gives other rows than the plan without it ----

// The code graph with relationships whose `line` holds every kind a comparison must tell apart: a float, a
// text that spells a number, a boolean and a null beside the integers, and a `note` text on some.
dir_graph::SharedGraph mixed_relationship_graph() {
  dir_graph::SharedGraph graph_handle = shared_code_graph();
  DirGraph& graph = *graph_handle;
  const auto f = [&](const char* name) { return node_of(graph, "Function", std::string("fn:") + name); };
  // The float 10.0 equals the integer 10 in Cypher, so `r.line = 10` and `r.line = 10.0` must both
  // find it with and without the filter.
  add_edge(graph, f("lonely"), f("main"), "CALLS", {{"line", Value::float64(10.0)}, {"note", Value::string("abc")}});
  // The text "11" is not the number 11: it can satisfy `r.line = '11'` but not `r.line >= $line`.
  add_edge(graph, f("lonely"), f("util"), "CALLS", {{"line", Value::string("11")}, {"note", Value::string("bcd")}});
  // A boolean line answers `r.line = true`, and the numeric note makes the text tests on `r.note`
  // unknown.
  add_edge(graph, f("util"), f("lonely"), "CALLS", {{"line", Value::boolean(true)}, {"note", Value::int64(5)}});
  add_edge(graph, f("util"), f("util"), "CALLS", {{"line", Value::null()}, {"note", Value::string("x")}});
  add_edge(graph, f("main"), f("helper"), "CALLS", {{"line", Value::int64(12)}});  // a parallel relationship
  return graph_handle;
}

// Takes the generator by reference so that its state moves on and successive calls give different
// conditions.
std::string random_condition(std::mt19937& random) {
  const auto pick = [&](const std::vector<std::string>& options) { return options[random() % options.size()]; };
  // Most atoms test `r`, but `b.lines > 2` and `a.name = 'main'` test only a node. Mixed with the
  // others they produce WHEREs of which only part can move, or nothing when an OR joins them.
  const auto atom = [&]() {
    return pick({"r.line > 10", "10 < r.line", "r.line >= $line", "r.line = 10", "r.line = 10.0", "r.line = '11'",
                 "r.line <> 11", "r.line IS NULL", "r.line IS NOT NULL", "type(r) = 'CALLS'", "type(r) <> 'DEFINES'",
                 "type(r) IN ['CALLS', 'HAS_METHOD']", "type(r) IN []", "coalesce(r.line, 0) > 10",
                 "coalesce(r.line, 100) >= 11", "coalesce(r.line, null) < 15", "coalesce(r.line, 'z') > 5",
                 "r.note STARTS WITH 'a'", "r.note CONTAINS 'bc'", "r.note ENDS WITH 'd'", "endNode(r) = b",
                 "startNode(r) = a", "startNode(r) = b", "r.id > 3", "r.type = 'CALLS'", "b.lines > 2",
                 "a.name = 'main'", "r.line = true", "r.line < 'a'"});
  };
  // The shapes differ in what may be split. Terms joined by AND can move one by one, an OR has to
  // move whole or stay, and NOT shows whether unknown is kept apart from false.
  switch (random() % 6) {
    case 0: return atom();
    case 1: return "NOT " + atom();
    case 2: return atom() + " AND " + atom();
    case 3: return atom() + " OR " + atom();
    // The parentheses are needed here and in the last shape to fix the grouping, as AND binds more
    // tightly than OR and NOT more tightly than both.
    case 4: return "(" + atom() + " AND " + atom() + ") OR NOT " + atom();
    default: return "NOT (" + atom() + " OR " + atom() + ") AND " + atom();
  }
}

// The hop is always `[r...]` between `a` and `b`, so every condition and RETURN choice finds its
// names bound. One possible result is `MATCH (a:Function)-[r:CALLS]->(b) WHERE r.line > 10 RETURN
// count(*) LIMIT 3`.
std::string random_pushdown_statement(std::mt19937& random) {
  const auto pick = [&](const std::vector<std::string>& options) { return options[random() % options.size()]; };
  // The ids on either side give the planner a reason to start at one end or the other, so filters
  // are also tried on patterns that may be reversed.
  const std::string left = pick({"(a)", "(a:Function)", "(a {id: 'fn:main'})", "(a:File)"});
  const std::string type = pick({":CALLS", "", ":CALLS|DEFINES"});
  const std::string arrow_left = pick({"-", "<-"});
  // The right side depends on the left so that no hop points both ways. A left `<-` forces a plain
  // `-`, and otherwise the hop is either outgoing or undirected.
  const std::string arrow_right = arrow_left == "<-" ? "-" : pick({"->", "-"});
  const std::string right = pick({"(b)", "(b:Function)", "(b {id: 'fn:util'})"});
  // The optional second hop shares `b` with the first but has no name, so it must take none of the
  // conditions on `r`.
  const std::string tail = pick({"", "-[:CALLS]->(c)"});
  return "MATCH " + left + arrow_left + "[r" + type + "]" + arrow_right + right + tail + " WHERE " +
         random_condition(random) + " RETURN " +
         pick({"a.name, b.name", "count(*)", "r.line", "DISTINCT b.name", "a.name, count(r)"}) +
         pick({"", " LIMIT 3"});
}

// With LIMIT only how many rows come matters: which ones depends on the order the matcher finds them in.
std::vector<std::string> comparable(const PlanRun& run, bool limited) {
  // An error becomes a one-line result, which makes it comparable with rows and lets the test
  // recognise it by its prefix.
  if (!run.error.empty()) return {"error: " + run.error};
  if (limited) return {std::to_string(run.rows.size())};
  // The rows are copied and sorted because two plans may find the same rows in a different order.
  // Duplicates stay, so a row found twice by one plan and once by the other is still a difference.
  std::vector<std::string> rows = run.rows;
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(RelPredicatePushdown, NoPlanChangesTheRowsOfRandomStatements) {
  const dir_graph::SharedGraph graph_handle = mixed_relationship_graph();
  const DirGraph& graph = *graph_handle;
  // The fixed seed repeats the same run each time, and the trace below adds the statement text to
  // a failure.
  std::mt19937 random(20261217);
  int answered = 0;
  int pushed = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string text = random_pushdown_statement(random);
    SCOPED_TRACE(text);
    // Relies on the generator writing LIMIT last. If another tail were added after it, limited
    // results would be compared row by row and could differ for no real reason.
    const bool limited = text.ends_with("LIMIT 3");
    const Plan reference = planned_without(graph, text, {kPass}, pushdown_params());
    const std::vector<std::string> want = comparable(run_plan_rows(graph, reference, pushdown_params()), limited);
    // If the reference itself failed, equal errors on both sides would pass as agreement. The
    // emptiness test comes first because `front()` needs an element, and no rows is a valid
    // answer.
    ASSERT_TRUE(want.empty() || !want.front().starts_with("error: ")) << want.front();
    // A limited statement without rows yields the single entry "0" and an unlimited one an empty
    // list, so both have to be excluded here.
    if (!want.empty() && want.front() != "0") ++answered;
    const Plan with = planned_without(graph, text, {}, pushdown_params());
    // Counts the plans that carry at least one filter, whether or not part of the WHERE stayed
    // behind.
    if (!filters_of(with).empty()) ++pushed;
    EXPECT_EQ(comparable(run_plan_rows(graph, with, pushdown_params()), limited), want);
    // With the fused operators too: a fusion must not take a relationship whose filter it would not test.
    planner::StatementOptions options;
    options.params = &pushdown_params();
    auto fused = planner::plan_statement(graph, text, options, false, std::nullopt);
    ASSERT_TRUE(fused.has_value()) << fused.error().message();
    // Measured against the same reference as the plan above, so a failure only here points to the
    // planning through `plan_statement` rather than to the pushed filter alone.
    EXPECT_EQ(comparable(run_plan_rows(graph, *fused->plan, pushdown_params()), limited), want);
  }
  // The comparisons mean something only when the statements find rows and the pass moves conditions.
  EXPECT_GT(answered, 150);
  EXPECT_GT(pushed, 150);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
