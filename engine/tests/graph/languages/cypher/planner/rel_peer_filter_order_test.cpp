#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/plan/rel_filter_peer.hpp"
#include "graph/languages/cypher/planner/counted_ends.hpp"
#include "graph/languages/cypher/planner/join_order.hpp"
#include "graph/languages/cypher/planner/rel_predicate_pushdown.hpp"
#include "planned_statement.hpp"

// End tests of a relationship (startNode(r) = x, endNode(r) = x) moved into the relationship's filter name
// their node by its place beside the relationship. These statements are reversed by the planner to start at
// an id, so the filter must keep naming the same node in the reversed pattern: with the place read afresh,
// the test would compare with the node at the other end and lose or invent rows.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// The passes that choose where matching starts, and with them the push-down of WHERE terms onto hops.
const std::set<std::string> kOrdering{"reorder_match_clauses", "reorder_cyclic_pattern_edges",
                                      "optimize_pattern_start_node", "reorder_match_patterns"};
std::set<std::string> ordering_and_pushdown() {
  std::set<std::string> out = kOrdering;
  out.insert("extract_pushable_rel_predicates");
  return out;
}

// The MATCH clauses of the plan as Cypher text, one per line.
std::string planned_match_text(const Plan& plan) {
  std::string out;
  for (const PlanStep& clause : plan.steps) {
    if (!clause.keeps<MatchClause>()) continue;
    CypherQuery one;
    one.clauses.push_back(*clause_standing_for(clause));
    if (!out.empty()) out += "\n";
    out += format_query(one);
  }
  return out;
}

// Every relationship filter of the plan as "r: <anchor> <filter>".
std::string anchored_filters_of(const Plan& plan) {
  std::string out;
  for (const NamedEdgeFilter& named : named_edge_filters(plan)) {
    if (!out.empty()) out += "; ";
    out += named.variable + ": " + (named.filter.anchor == EdgeFilterAnchor::Source ? "Source " : "Target ") +
           render_rel_edge_predicate(named.filter.predicate);
  }
  return out;
}

bool explain_has(const std::vector<std::string>& rows, const std::string& operation) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& row) { return row.find(S(operation)) != std::string::npos; });
}

struct PeerCase {
  std::string label;
  std::string text;
  std::string plan;     // the MATCH clauses with every pass on
  std::string filters;  // the filters they carry
  std::vector<std::string> rows;
};

void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.text; }

class RelPeerFilterOrder : public SharedCodeGraphTest<PeerCase> {};

TEST_P(RelPeerFilterOrder, ReversedPatternsKeepTheRowsOfTheWhere) {
  const PeerCase& c = GetParam();
  const Plan written = planned_without(*graph_, c.text, ordering_and_pushdown(), no_params());
  const Plan planned = planned_without(*graph_, c.text, {}, no_params());
  EXPECT_EQ(anchored_filters_of(written), "");
  EXPECT_EQ(planned_match_text(planned), c.plan);
  EXPECT_EQ(anchored_filters_of(planned), c.filters);
  const PlanRun want = run_plan_rows(*graph_, written, no_params());
  const PlanRun got = run_plan_rows(*graph_, planned, no_params());
  expect_same_rows(want, got, false);
  std::vector<std::string> rows = got.rows;
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, in_order(c.rows, false));
  // The statement as run end to end, fused operators included, finds the same rows, and EXPLAIN names both
  // the move onto the hop and the reversal.
  EXPECT_EQ(rows_of(*graph_, c.text, false), in_order(c.rows, false));
  const std::vector<std::string> explained = rows_of(*graph_, "EXPLAIN " + c.text, true);
  EXPECT_TRUE(explain_has(explained, "OptimizerPass extract_pushable_rel_predicates"))
      << ::testing::PrintToString(explained);
  EXPECT_TRUE(explain_has(explained, "OptimizerPass optimize_pattern_start_node"))
      << ::testing::PrintToString(explained);
}

// CALLS: main->helper (line 10), main->util (line 11), helper->util (line 20), recur->recur, ping->pong,
// pong->ping, left->right. HAS_METHOD: Widget->helper, Widget->util, Gadget->ping.
INSTANTIATE_TEST_SUITE_P(
    Planner, RelPeerFilterOrder,
    ::testing::Values(
        PeerCase{"the end at the anchor",
                 "MATCH (c:Function)-[r:CALLS]->(f:Function {id: 'fn:util'}) WHERE endNode(r) = f RETURN c.name",
                 "MATCH (f:Function {id: 'fn:util'})<-[r:CALLS]-(c:Function)", "r: Target EndNodeIsPeer",
                 {S("main"), S("helper")}},
        PeerCase{"the start at the anchor, undirected",
                 "MATCH (c:Function)-[r:CALLS]-(f:Function {id: 'fn:helper'}) WHERE startNode(r) = f RETURN c.name",
                 "MATCH (f:Function {id: 'fn:helper'})-[r:CALLS]-(c:Function)", "r: Target StartNodeIsPeer",
                 {S("util")}},
        PeerCase{"the end at the anchor, undirected",
                 "MATCH (c:Function)-[r:CALLS]-(f:Function {id: 'fn:helper'}) WHERE endNode(r) = f RETURN c.name",
                 "MATCH (f:Function {id: 'fn:helper'})-[r:CALLS]-(c:Function)", "r: Target EndNodeIsPeer",
                 {S("main")}},
        PeerCase{"either end, negated",
                 "MATCH (c:Function)-[r:CALLS]-(f:Function {id: 'fn:helper'}) WHERE NOT startNode(r) = f AND r.line "
                 "< 15 RETURN c.name",
                 "MATCH (f:Function {id: 'fn:helper'})-[r:CALLS]-(c:Function)",
                 "r: Target And([Not(StartNodeIsPeer), Property { prop: \"line\", op: Lt, value: Int64(15) }])",
                 {S("main")}},
        PeerCase{"an unnamed anchor leaves the near node as the peer",
                 "MATCH (c:Function)-[r:CALLS]-({id: 'fn:helper'}) WHERE startNode(r) = c RETURN c.name",
                 "MATCH ( {id: 'fn:helper'})-[r:CALLS]-(c:Function)", "r: Target StartNodeIsPeer", {S("main")}},
        PeerCase{"two hops anchored last",
                 "MATCH (a:Function)-[r:CALLS]->(b:Function)-[s:CALLS]-(c:Function {id: 'fn:util'}) WHERE endNode(r) "
                 "= b AND endNode(s) = c RETURN a.name, b.name",
                 "MATCH (c:Function {id: 'fn:util'})-[s:CALLS]-(b:Function)<-[r:CALLS]-(a:Function)",
                 "s: Target EndNodeIsPeer; r: Target EndNodeIsPeer", {cells({S("main"), S("helper")})}},
        // Each relationship keeps its own test: with the two swapped, main -[line 10]-> helper -[line 20]-> util
        // gives way to no path at all.
        PeerCase{"two hops reversed, each with its own test",
                 "MATCH (a:Function)-[r:CALLS]->(b:Function)-[s:CALLS]->(c:Function {id: 'fn:util'}) WHERE r.line = 10 "
                 "AND s.line = 20 RETURN a.name, b.name",
                 "MATCH (c:Function {id: 'fn:util'})<-[s:CALLS]-(b:Function)<-[r:CALLS]-(a:Function)",
                 "s: Target Property { prop: \"line\", op: Eq, value: Int64(20) }; "
                 "r: Target Property { prop: \"line\", op: Eq, value: Int64(10) }",
                 {cells({S("main"), S("helper")})}},
        PeerCase{"a comma pattern beside the reversed one",
                 "MATCH (w:Class)-[:HAS_METHOD]->(c), (c:Function)-[r:CALLS]-(f:Function {id: 'fn:util'}) WHERE "
                 "endNode(r) = f RETURN c.name, w.name",
                 "MATCH (f:Function {id: 'fn:util'})-[r:CALLS]-(c:Function), (w:Class)-[:HAS_METHOD]->(c)",
                 "r: Target EndNodeIsPeer", {cells({S("helper"), S("Widget")})}}),
    [](const auto& info) { return case_name(info.param.label); });

// ---- the rule that names the peer, and the reversal that keeps it ----

TEST(RelPeerFilterRule, TheTwoAnchorsAreMirrorImages) {
  struct Row {
    EdgeFilterAnchor anchor;
    bool before_named;
    bool after_named;
    PeerPlace place;
  };
  const std::vector<Row> table{
      {EdgeFilterAnchor::Source, true, true, PeerPlace::After},
      {EdgeFilterAnchor::Source, true, false, PeerPlace::Before},
      {EdgeFilterAnchor::Source, false, true, PeerPlace::After},
      {EdgeFilterAnchor::Source, false, false, PeerPlace::None},
      {EdgeFilterAnchor::Target, true, true, PeerPlace::Before},
      {EdgeFilterAnchor::Target, true, false, PeerPlace::Before},
      {EdgeFilterAnchor::Target, false, true, PeerPlace::After},
      {EdgeFilterAnchor::Target, false, false, PeerPlace::None},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(::testing::Message() << (row.anchor == EdgeFilterAnchor::Source ? "Source " : "Target ")
                                      << row.before_named << row.after_named);
    EXPECT_EQ(rel_filter_peer_place(row.anchor, row.before_named, row.after_named), row.place);
    // Read backwards, the places swap and so does the anchor: the same node stays the peer.
    const PeerPlace mirrored = rel_filter_peer_place(reversed_anchor(row.anchor), row.after_named, row.before_named);
    const PeerPlace expected = row.place == PeerPlace::Before  ? PeerPlace::After
                               : row.place == PeerPlace::After ? PeerPlace::Before
                                                               : PeerPlace::None;
    EXPECT_EQ(mirrored, expected);
  }
}

// The filters follow their relationships to their new places, flipped, and the moved node conditions their
// nodes, all coming out sorted; what another pattern of the clause holds stays as it was.
TEST(RelPeerFilterRule, ReversingTwiceRestoresThePatternAndItsFilters) {
  Plan query = cypher::testing::plan_ok("MATCH (a)-[r:CALLS]->(b)<-[s]-(c), (d)-[t]->(e) RETURN a");
  Pattern pattern = query.steps.front().kept_required_match()->patterns.front();
  const RelEdgeFilter on_r{RelEdgePredicate{rel_predicate::EndNodeIsPeer{}}, EdgeFilterAnchor::Source};
  const RelEdgeFilter on_s{RelEdgePredicate{rel_predicate::StartNodeIsPeer{}}, EdgeFilterAnchor::Target};
  const RelEdgeFilter on_t{RelEdgePredicate{rel_predicate::EndNodeIs{4}}, EdgeFilterAnchor::Source};
  std::vector<PlacedEdgeFilter> filters{{{0, 1}, on_r}, {{0, 3}, on_s}, {{1, 1}, on_t}};
  const ElementCondition above{condition::GreaterThan{datatypes::Value::int64(3)}};
  const ElementCondition named{condition::StartsWith{"x"}};
  std::vector<PlacedCondition> conditions{{{0, 0}, "size", above}, {{0, 2}, "name", named}, {{1, 0}, "size", above}};
  const Pattern written = pattern;
  const std::vector<PlacedEdgeFilter> written_filters = filters;
  const std::vector<PlacedCondition> written_conditions = conditions;
  planner::reverse_pattern(pattern, 0, filters, conditions);
  EXPECT_EQ(std::get<EdgePattern>(pattern.elements[3].v).variable, "r");
  EXPECT_EQ(std::get<EdgePattern>(pattern.elements[3].v).direction, EdgeDirection::Incoming);
  EXPECT_EQ(std::get<EdgePattern>(pattern.elements[1].v).direction, EdgeDirection::Outgoing);
  const std::vector<PlacedEdgeFilter> reversed{
      {{0, 1}, RelEdgeFilter{on_s.predicate, EdgeFilterAnchor::Source}},
      {{0, 3}, RelEdgeFilter{on_r.predicate, EdgeFilterAnchor::Target}},
      {{1, 1}, on_t},
  };
  EXPECT_EQ(filters, reversed);
  const std::vector<PlacedCondition> reversed_conditions{
      {{0, 2}, "name", named}, {{0, 4}, "size", above}, {{1, 0}, "size", above}};
  EXPECT_EQ(conditions, reversed_conditions);
  planner::reverse_pattern(pattern, 0, filters, conditions);
  EXPECT_EQ(pattern, written);
  EXPECT_EQ(filters, written_filters);
  EXPECT_EQ(conditions, written_conditions);
}

// ---- new end tests beside a filter already anchored on the other side ----

// A relationship that already carries a filter anchored at `Target` (its pattern was reversed after the
// filter was made) takes new end tests by that anchor, so both kinds of term name the same node.
TEST(RelPeerFilterRule, NewEndTestsFollowTheAnchorOfAnExistingFilter) {
  struct Case {
    std::string where;
    std::string filter;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases{
      // Under `Target` the peer is the node before the relationship, f, though c after it is named too.
      {"endNode(r) = f", "And([Not(TypeIn([])), EndNodeIsPeer])", {S("main")}},
      {"startNode(r) = f", "And([Not(TypeIn([])), StartNodeIsPeer])", {S("util")}},
      // c is not the peer: its test stays in the WHERE.
      {"endNode(r) = c", "Not(TypeIn([]))", {S("util")}},
  };
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Plan query = cypher::testing::plan_ok("MATCH (f:Function {id: 'fn:helper'})-[r:CALLS]-(c:Function) WHERE " +
                                                  c.where + " RETURN c.name");
    // An earlier term that every relationship passes.
    query.steps.front().match_hints.edge_filters.push_back(PlacedEdgeFilter{
        PatternElementPlace{0, 1},
        RelEdgeFilter{RelEdgePredicate{rel_predicate::Not{RelEdgePredicate{rel_predicate::TypeIn{}}}},
                      EdgeFilterAnchor::Target}});
    planner::extract_pushable_rel_predicates(query, planner::PassContext{graph, no_params()});
    const std::vector<NamedEdgeFilter> filters = named_edge_filters(query);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].variable, "r");
    EXPECT_EQ(filters[0].filter.anchor, EdgeFilterAnchor::Target);
    EXPECT_EQ(render_rel_edge_predicate(filters[0].filter.predicate), c.filter);
    const PlanRun run = run_plan_rows(graph, query, no_params());
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(in_order(run.rows, false), in_order(c.rows, false));
  }
}

// ---- a fused count reverses its pattern to start at the group node ----

struct FusedCase {
  std::string label;
  std::string pattern;  // grouped by its last node, f
  std::string where;
  std::vector<std::string> rows;
};

void PrintTo(const FusedCase& c, std::ostream* out) { *out << c.pattern << " WHERE " << c.where; }

class FusedCountOverReversedFilter : public SharedCodeGraphTest<FusedCase> {};

// The aggregate fusion takes no relationship filter today, so the fused step's hints are given the filters the
// push-down made for the WHERE; counted from f it walks the pattern reversed, and must count what the
// clause-by-clause plan of the WHERE finds.
TEST_P(FusedCountOverReversedFilter, GivesTheUnfusedCount) {
  const FusedCase& c = GetParam();
  const std::string tail = " RETURN f.name AS name, count(*) AS n";
  const std::string filtered = "MATCH " + c.pattern + " WHERE " + c.where + tail;
  const Plan unfused = planned_without(*graph_, filtered, {}, no_params());
  const Plan pushed = planned_without(*graph_, filtered, kOrdering, no_params());
  Plan fused_plan = plan_of(*graph_, "MATCH " + c.pattern + tail, false);
  ASSERT_FALSE(fused_plan.steps.empty());
  auto* fused = fused_plan.steps.front().as<fused::MatchReturnAggregate>();
  ASSERT_NE(fused, nullptr) << cypher::testing::format_steps(fused_plan);
  const Pattern& pattern = fused->match->patterns.front();
  ASSERT_EQ(std::get<NodePattern>(pattern.elements.back().v).variable, "f");
  const std::vector<NamedEdgeFilter> filters = named_edge_filters(pushed.steps.front());
  ASSERT_FALSE(filters.empty());
  std::vector<PlacedEdgeFilter>& given = fused_plan.steps.front().match_hints.edge_filters;
  for (std::size_t e = 0; e < pattern.elements.size(); ++e) {
    const auto* edge = std::get_if<EdgePattern>(&pattern.elements[e].v);
    if (edge == nullptr || !edge->variable) continue;
    for (const NamedEdgeFilter& named : filters)
      if (named.variable == *edge->variable) given.push_back(PlacedEdgeFilter{PatternElementPlace{0, e}, named.filter});
  }
  ASSERT_EQ(given.size(), filters.size());
  // The planner turns the counted pattern once its steps are final; the filters given here make them final again.
  planner::decide_counted_ends(fused_plan.steps);
  const PlanRun want = run_plan_rows(*graph_, unfused, no_params());
  const PlanRun got = run_plan_rows(*graph_, fused_plan, no_params());
  expect_same_rows(want, got, false);
  std::vector<std::string> rows = got.rows;
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, in_order(c.rows, false));
}

INSTANTIATE_TEST_SUITE_P(
    Fusion, FusedCountOverReversedFilter,
    ::testing::Values(
        FusedCase{"callers by their end", "(c:Function)-[r:CALLS]-(f:Function)", "endNode(r) = f",
                  {cells({S("helper"), I(1)}), cells({S("util"), I(2)}), cells({S("recur"), I(1)}),
                   cells({S("ping"), I(1)}), cells({S("pong"), I(1)}), cells({S("right"), I(1)})}},
        FusedCase{"callees by their start", "(c:Function)-[r:CALLS]-(f:Function)", "startNode(r) = f AND r.line > 10",
                  {cells({S("main"), I(1)}), cells({S("helper"), I(1)})}},
        FusedCase{"two hops, the first tested at its end", "(a:Function)-[r:CALLS]->(b:Function)-[s:CALLS]->(f:Function)",
                  "endNode(r) = b AND r.line < 15", {cells({S("util"), I(1)})}}),
    [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
