// The records the parser leaves empty and later stages fill: valid-time guards, and the planner's relationship
// filters, hints and fused clauses. What matters here is that a statement carrying them copies, compares and renders
// every field, since the planner learns from renderings whether a pass changed anything.
#include <gtest/gtest.h>

#include "cypher_test_support.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::languages::cypher {
namespace {

// The rendering shows each name's interned key.
std::string key(std::string_view name) { return std::to_string(storage::InternedKey::from_name(name).value); }

// Takes only the two property names and the convention; the interned keys that a rendering shows
// beside the names are not passed in.
GuardBounds bounds(std::string from, std::string to, IntervalConvention c) {
  return GuardBounds{std::move(from), std::move(to), c};
}

// A shared fixture with two node guards and one edge guard. Several tests rely on its order,
// Person before Company, and on its bounds being named "from" and "to" for Person.
GuardTemplate person_company_guard() {
  GuardTemplate g;
  g.nodes.push_back(NodeGuard{"Person", bounds("from", "to", IntervalConvention::Closed)});
  g.nodes.push_back(NodeGuard{"Company", bounds("since", "until", IntervalConvention::HalfOpen)});
  g.edges.push_back(EdgeGuard{"WORKS_AT", "Person", bounds("from", "to", IntervalConvention::Closed)});
  return g;
}

// The statement has a valid-time context, a named relationship and a nested CALL, and even so the
// parser fills in no guard.
TEST(GuardRecords, ParsedStatementsCarryNoGuardOrHint) {
  const CypherQuery q = testing::parse_ok(
      "FOR VALID_TIME AS OF '2024-01-01' MATCH (a)-[r:R]->(b) CALL { MATCH (c) RETURN c } RETURN a, c");
  EXPECT_EQ(q.guard, nullptr);
  // The context is dereferenced next, so its presence is asserted first.
  ASSERT_TRUE(q.context.has_value());
  EXPECT_EQ(q.context->merged, nullptr);
  const std::string text = render_query(q);
  EXPECT_NE(text.find("guard: None"), std::string::npos);
  EXPECT_NE(text.find("merged: None"), std::string::npos);
  // The MATCH hints, relationship filters among them, are the plan step's: the syntax record renders none.
  EXPECT_NE(text.find("path_assignments: [], where_clause: None }"), std::string::npos);
  // Hint names must be missing from the text altogether, not shown as empty.
  EXPECT_EQ(text.find("node_anchors"), std::string::npos);
}

// The source type's key has to follow the source type: both are present or both are None. The two
// guards differ only in that type, so the rendering shows each state once.
TEST(GuardRecords, EdgeGuardShowsTheSourceTypeKeyExactlyWithTheSourceType) {
  GuardTemplate g;
  g.edges.push_back(EdgeGuard{"WORKS_AT", "Person", {}});
  g.edges.push_back(EdgeGuard{"WORKS_AT", std::nullopt, {}});
  const std::string text = render_guard_template(g);
  EXPECT_NE(text.find("rel_type: \"WORKS_AT\", rel_key: InternedKey(" + key("WORKS_AT") +
                      "), source_type: Some(\"Person\"), source_type_key: Some(InternedKey(" + key("Person") + "))"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("source_type: None, source_type_key: None"), std::string::npos) << text;
}

// Names follow the template's own order, nodes first. An edge guard without a source type drops
// the "from" part, so the two WORKS_AT guards get different names.
TEST(GuardRecords, TargetNamesListNodesThenEdges) {
  GuardTemplate g = person_company_guard();
  g.edges.push_back(EdgeGuard{"WORKS_AT", std::nullopt, {}});
  EXPECT_EQ(guard_target_names(g),
            (std::vector<std::string>{"(:Person)", "(:Company)", "[:WORKS_AT from :Person]", "[:WORKS_AT]"}));
}

// The template merged into is the outer one and wins on a clash. A node guard is matched by its
// label, an edge guard by its relationship type together with its source type; the bounds play no
// part in the match.
TEST(GuardRecords, MergeKeepsTheFirstGuardOfEachTarget) {
  GuardTemplate merged = person_company_guard();
  GuardTemplate inner;
  inner.nodes.push_back(NodeGuard{"Person", bounds("valid_from", "valid_to", IntervalConvention::HalfOpen)});
  inner.nodes.push_back(NodeGuard{"Team", bounds("from", "to", IntervalConvention::Closed)});
  inner.edges.push_back(EdgeGuard{"WORKS_AT", "Person", bounds("x", "y", IntervalConvention::Closed)});
  inner.edges.push_back(EdgeGuard{"WORKS_AT", std::nullopt, bounds("x", "y", IntervalConvention::Closed)});
  merge_guard_template(merged, inner);
  // Person is already guarded, so only Team is added to the two existing nodes.
  ASSERT_EQ(merged.nodes.size(), 3u);
  EXPECT_EQ(merged.nodes[0].bounds.from, "from");  // the outer statement's Person guard
  EXPECT_EQ(merged.nodes[2].label, "Team");
  // WORKS_AT from Person is a repeat and is dropped, while WORKS_AT with no source type is a
  // target of its own and is added.
  ASSERT_EQ(merged.edges.size(), 2u);
  EXPECT_EQ(merged.edges[0].bounds.from, "from");
  EXPECT_FALSE(merged.edges[1].source_type.has_value());
}

// Compares the whole text instead of searching in it, so a field added, dropped or reordered in
// the rendering fails this test.
TEST(GuardRecords, GuardRendersEveryField) {
  GuardTemplate g;
  g.edges.push_back(EdgeGuard{"R", "S", bounds("f", "t", IntervalConvention::HalfOpen)});
  EXPECT_EQ(render_guard_template(g),
            "GuardTemplate { nodes: [], edges: [EdgeGuard { rel_type: \"R\", rel_key: InternedKey(" + key("R") +
                "), source_type: Some(\"S\"), source_type_key: Some(InternedKey(" + key("S") +
                ")), bounds: GuardBounds { from: \"f\", to: \"t\", from_key: InternedKey(" + key("f") +
                "), to_key: InternedKey(" + key("t") + "), convention: HalfOpen } }] }");
}

TEST(GuardRecords, SharedGuardsCompareByContentAndCopyByReference) {
  CypherQuery a = testing::parse_ok("MATCH (n) RETURN n");
  // Copied before any guard is set, so the first comparison differs by the guard alone.
  CypherQuery b = a;
  a.guard = std::make_shared<const GuardTemplate>(person_company_guard());
  EXPECT_FALSE(a == b);
  // A separate allocation on purpose: equality that compared pointers would fail on the next line.
  b.guard = std::make_shared<const GuardTemplate>(person_company_guard());
  EXPECT_TRUE(a == b);  // two templates, same content
  const CypherQuery copy = a;
  EXPECT_EQ(copy.guard.get(), a.guard.get());  // the copy shares the template
  EXPECT_NE(render_query(a).find("guard: Some(GuardTemplate { nodes: [NodeGuard { label: \"Person\""),
            std::string::npos);
}

// The merged guard sits in the statement's valid-time context, so the query needs a FOR VALID_TIME
// clause for there to be a context to write to.
TEST(GuardRecords, MergedGuardRendersTemplateAndTargets) {
  CypherQuery q = testing::parse_ok("FOR VALID_TIME ALL MATCH (n) RETURN n");
  auto guard = std::make_shared<const GuardTemplate>(person_company_guard());
  // The target names are computed from the same template that is stored, so the two parts of the
  // record agree.
  q.context->merged = std::make_shared<const MergedGuard>(MergedGuard{guard, guard_target_names(*guard)});
  const std::string text = render_query(q);
  EXPECT_NE(text.find("merged: Some(MergedGuard { template: Some(GuardTemplate { nodes: [NodeGuard"), std::string::npos)
      << text;
  EXPECT_NE(text.find("target_names: [\"(:Person)\", \"(:Company)\", \"[:WORKS_AT from :Person]\"] })"),
            std::string::npos)
      << text;
}

TEST(RelEdgePredicates, RenderEveryVariantAndCopyDeeply) {
  using namespace rel_predicate;
  // One tree holding each variant the test names, nested so that And, Or and Not also render their
  // operands. The Not stands at position 3 of the outer And, which the copy check below relies on.
  RelEdgePredicate p{And{{RelEdgePredicate{TypeIn{{"R"}}},
                          RelEdgePredicate{Property{"w", EdgePropertyOp::Ge, datatypes::Value::float64(1.0)}},
                          RelEdgePredicate{Or{{RelEdgePredicate{PropertyIsNull{"x"}}, RelEdgePredicate{True{}},
                                               RelEdgePredicate{False{}}}}},
                          RelEdgePredicate{Not{RelEdgePredicate{StartNodeIsPeer{}}}},
                          RelEdgePredicate{EndNodeIsPeer{}}, RelEdgePredicate{StartNodeIs{3}},
                          RelEdgePredicate{EndNodeIs{4}}}}};
  // Variants without fields render as their bare name, and node numbers are wrapped as NodeIndex.
  EXPECT_EQ(render_rel_edge_predicate(p),
            "And([TypeIn([InternedKey(" + key("R") + ")]), Property { prop: \"w\", op: Ge, value: Float64(1.0) }, "
            "Or([PropertyIsNull { prop: \"x\" }, True, False]), Not(StartNodeIsPeer), EndNodeIsPeer, "
            "StartNodeIs(NodeIndex(3)), EndNodeIs(NodeIndex(4))])");
  RelEdgePredicate copy = p;
  EXPECT_TRUE(copy == p);
  // Changes the operand inside the copy's Not, the deepest place where a shallow copy would still
  // share memory with the original.
  auto& members = std::get<And>(copy.v).members;
  *std::get<Not>(members[3].v).member = RelEdgePredicate{EndNodeIsPeer{}};
  EXPECT_FALSE(copy == p);  // the copy owns its own operand
  // The original must still hold its first operand, StartNodeIsPeer, which is alternative 5 of the
  // variant. Reordering the alternatives changes this number.
  EXPECT_EQ(std::get<Not>(std::get<And>(p.v).members[3].v).member->v.index(), 5u);
}

// A relationship filter is the step's, on a kept MATCH and on the fused aggregate that counts its pattern: it
// shows in the step's rendering, keyed by its element's place, and makes another step.
TEST(RelEdgePredicates, FilterInTheStepsHintsChangesTheRenderingAndEquality) {
  // The parser gives MATCH and RETURN as separate clauses, so they are reached by index below.
  const CypherQuery q = testing::parse_ok("MATCH (a)-[r:R]->(b) RETURN a, count(b)");
  const auto& match = *q.clauses[0].as<MatchClause>();
  const auto& ret = *q.clauses[1].as<ReturnClause>();
  const RelEdgeFilter filter{RelEdgePredicate{rel_predicate::Not{RelEdgePredicate{rel_predicate::False{}}}},
                             EdgeFilterAnchor::Target};
  // Runs the same checks on a step that keeps its clause and on a fused one, since the hints
  // belong to the step around either of them.
  for (const PlanStep& bare :
       {PlanStep(q.clauses[0]),
        PlanStep(fused::MatchReturnAggregate{step_match_of(match), step_projection_of(ret), std::nullopt, std::nullopt,
                                             false, std::nullopt})}) {
    // The steps in the braced list are const, so the change is made on a copy and the bare step
    // stays for comparison.
    PlanStep step = bare;
    // The place is pattern 0, element 1: the elements are counted along the pattern, so (a) is 0,
    // the relationship 1 and (b) 2.
    step.match_hints.edge_filters.push_back(PlacedEdgeFilter{PatternElementPlace{0, 1}, filter});
    // A step with no hints set renders no hint block at all.
    EXPECT_EQ(render_step(bare).find("MatchHints"), std::string::npos);
    // Once one hint is set, the limit, distinct node and node anchors show even when empty, while
    // the list of skipped type checks is left out.
    EXPECT_TRUE(render_step(step).ends_with(
        " with MatchHints { limit: None, distinct_node: None, node_anchors: [], edge_filters: [PlacedEdgeFilter { "
        "place: PatternElementPlace { pattern: 0, element: 1 }, filter: RelEdgeFilter { predicate: Not(False), "
        "anchor: Target } }] }"))
        << render_step(step);
    EXPECT_FALSE(step == bare);
    EXPECT_TRUE(PlanStep(step) == step);
    PlanStep flipped = step;
    // Changes only the anchor, so equality and the rendering must both reach into the filter's
    // last field.
    flipped.match_hints.edge_filters.front().filter.anchor = EdgeFilterAnchor::Source;
    EXPECT_FALSE(flipped == step);
    EXPECT_NE(render_step(flipped), render_step(step));
  }
}

// A pass that only sets a step's hints changes the plan: EXPLAIN's pass tags read the rendering.
TEST(PlannerHints, HintsChangeTheStepsRenderingAndEquality) {
  // Here the hints are set by hand on a parsed clause, so the test depends on no planner pass.
  const CypherQuery q = testing::parse_ok("MATCH (n) RETURN DISTINCT n");
  const PlanStep bare(q.clauses.front());
  PlanStep step = bare;
  step.match_hints.distinct_node = DistinctNodeHint{"n", true};
  step.match_hints.node_anchors.emplace_back("n", 12);
  EXPECT_EQ(render_step(bare).find("MatchHints"), std::string::npos);
  // The block closes right after the node anchors, because edge filters are rendered only when
  // there are some.
  EXPECT_NE(render_step(step).find(" with MatchHints { limit: None, distinct_node: Some(DistinctNodeHint { var: \"n\", "
                                   "aggregate_only: true }), node_anchors: [(\"n\", NodeIndex(12))] }"),
            std::string::npos)
      << render_step(step);
  EXPECT_FALSE(step == bare);
  // A copy of the plan (the one kept for a run under a row filter, a rewrite's) keeps them.
  EXPECT_TRUE(PlanStep(step) == step);
  // Assigns over a step that already exists, which is a different path from the copy constructor
  // checked above.
  PlanStep assigned;
  assigned = step;
  EXPECT_TRUE(assigned == step);
  // The limit is tried on its own, so a change in that single field has to be visible in the text.
  PlanStep capped = bare;
  capped.match_hints.limit = 3;
  EXPECT_NE(render_step(capped), render_step(bare));
  // The label tests left out are keyed by pattern and element: another element is another plan.
  const CypherQuery hop = testing::parse_ok("MATCH (a)-[:R]->(b:B), (c)-[:R]->(d:B) RETURN a");
  // Two patterns of the same shape, so that the same element number exists in both and only the
  // pattern number tells them apart.
  const PlanStep unskipped(hop.clauses.front());
  PlanStep skipped = unskipped;
  skipped.match_hints.skip_target_type_check = {PatternElementPlace{1, 1}};
  EXPECT_NE(render_step(skipped).find(
                "skip_target_type_check: [PatternElementPlace { pattern: 1, element: 1 }] }"),
            std::string::npos)
      << render_step(skipped);
  EXPECT_FALSE(skipped == unskipped);
  // Differs from the step above only in the pattern number, 0 instead of 1, and must be neither
  // equal nor rendered alike.
  PlanStep other = unskipped;
  other.match_hints.skip_target_type_check = {PatternElementPlace{0, 1}};
  EXPECT_FALSE(other == skipped);
  EXPECT_NE(render_step(other), render_step(skipped));
  EXPECT_TRUE(PlanStep(skipped) == skipped);
  PlanStep assigned_skip;
  assigned_skip = skipped;
  EXPECT_TRUE(assigned_skip == skipped);
}

// The cap on a grouping projection's groups is the step's as well, on a kept clause and on a fused step.
TEST(PlannerHints, GroupLimitChangesTheStepsRenderingAndEquality) {
  // The limit is set by hand on each step below; the LIMIT in the text is a clause of its own and
  // does not reach the step.
  const CypherQuery q = testing::parse_ok("MATCH (n) RETURN n.name, count(*) LIMIT 4");
  // Clause 1 is the RETURN, the grouping projection; the second step is a fused one with no clause
  // behind it.
  for (const PlanStep& bare : {PlanStep(q.clauses[1]), PlanStep(fused::CountAll{"c"})}) {
    PlanStep step = bare;
    step.group_limit = 4;
    // The cap is rendered after the step's own text and outside the MatchHints block.
    EXPECT_TRUE(render_step(step).ends_with(" with GroupLimit(4)")) << render_step(step);
    EXPECT_EQ(render_step(bare).find("GroupLimit"), std::string::npos);
    EXPECT_FALSE(step == bare);
    EXPECT_TRUE(PlanStep(step) == step);
    PlanStep assigned;
    assigned = step;
    // Reads the field directly, so a cap lost in assignment is reported as a missing value.
    EXPECT_EQ(assigned.group_limit, std::optional<std::uint64_t>(4));
  }
}

// Fused steps are built by hand from the clauses of one parsed statement. Short ones are compared
// in full; those holding a parsed pattern or projection are checked by their beginning or end,
// where the fields special to the step stand.
TEST(FusedClauses, RenderByVariantNameWithEveryField) {
  const CypherQuery q = testing::parse_ok("MATCH (n:P)-[:R]->(m) WITH n, count(m) AS c RETURN n.name AS name");
  const auto& match = *q.clauses[0].as<MatchClause>();
  const auto& with = *q.clauses[1].as<WithClause>();
  const auto& ret = *q.clauses[2].as<ReturnClause>();
  // The expression n.name, copied here to serve as group key, sort key and join expression below.
  const Expression key = ret.items.front().expression;

  EXPECT_EQ(render_step(PlanStep{fused::CountAll{"c"}}), "FusedCountAll { alias: \"c\" }");
  // The last argument is the undirected flag, which has to show in the text.
  EXPECT_EQ(render_step(PlanStep{fused::CountTypedEdge{"R", "n", true}}),
            "FusedCountTypedEdge { edge_type: \"R\", alias: \"n\", undirected: true }");
  // Leaving the edge types unset renders as None.
  EXPECT_EQ(render_step(PlanStep{fused::CountAnchoredEdges{datatypes::Value::string("Q1"), AnchorDirection::Incoming,
                                                           std::nullopt, "c"}}),
            "FusedCountAnchoredEdges { anchor_val: String(\"Q1\"), anchor_direction: Incoming, edge_types: None, "
            "alias: \"c\" }");
  EXPECT_EQ(render_step(PlanStep{fused::SpatialJoin{"a", "b", "Area", "Site", SpatialProbeKind::Centroid, std::nullopt}}),
            "SpatialJoin { container_var: \"a\", probe_var: \"b\", container_type: \"Area\", probe_type: \"Site\", "
            "probe_kind: Centroid, remainder: None }");
  // Target 2 is the node (m), counting (n) as 0 and the relationship as 1.
  const PlanStep chain{fused::ChainDistinctCount{match.patterns.front(), 2, "c", std::nullopt}};
  EXPECT_TRUE(render_step(chain).starts_with("FusedChainDistinctCount { pattern: Pattern { elements: [Node("));
  EXPECT_TRUE(render_step(chain).ends_with("target: 2, alias: \"c\", group: None }"));
  // Position 0 is the node (n), the variable whose property forms the group key.
  const PlanStep grouped{fused::ChainGroupedPathCount{match.patterns.front(), "c", ChainGroupKey{0, key, "name", true}}};
  EXPECT_TRUE(render_step(grouped).ends_with(
      "alias: \"c\", group: ChainGroupKey { position: 0, key: PropertyAccess { variable: \"n\", property: \"name\" "
      "}, key_alias: \"name\", key_first: true } }"));
  const PlanStep top{fused::MatchWithAggregate{step_match_of(match), step_projection_of(with), AggregateTopK{5, true},
                                                 false, std::nullopt}};
  EXPECT_TRUE(render_step(top).ends_with("top_k: Some(AggregateTopK { limit: 5, descending: true }), "
                                           "distinct_count: false }"));
  // The last number of the sort key links it to the first return item, n.name, the same expression
  // it sorts by.
  const PlanStep sorted{fused::OrderByTopK{step_projection_of(ret), {FusedSortKey{key, false, NullsOrder::Last, 0}}, 10}};
  EXPECT_TRUE(render_step(sorted).ends_with(
      "sort_keys: [FusedSortKey { expression: PropertyAccess { variable: \"n\", property: \"name\" }, ascending: "
      "false, nulls: Last, return_item: Some(0) }], limit: 10 }"));
  // WHERE is parsed as its own clause after the MATCH, so the predicate is taken from clause 1.
  const CypherQuery filtered = testing::parse_ok("MATCH (n) WHERE n.x = 1 RETURN n");
  const PlanStep join{fused::ValidAtJoinClause{ValidAtJoin{step_match_of(match), filtered.clauses[1].as<WhereClause>()->predicate, "n", "P", key,
                                                         std::pair<std::string, std::string>{"f", "t"}, std::nullopt,
                                                         "c"}}};
  EXPECT_TRUE(render_step(join).starts_with("FusedValidAtJoin(ValidAtJoin { match: StepMatch { patterns: [Pattern {"));
  // Unset optional parts render as None, while the pair of bound names renders as a tuple inside
  // Some.
  EXPECT_TRUE(render_step(join).ends_with("named_bounds: Some((\"f\", \"t\")), residual: None, count_alias: "
                                            "Some(\"c\") })"));
  // A copy of a fused step is an equal, independent step.
  PlanStep copy = top;
  EXPECT_TRUE(copy == top);
  // Writes through the copy's projection. If the copy shared it with the original, both would
  // change and the two steps would still compare equal.
  std::get<fused::MatchWithAggregate>(copy.v).projection->distinct = true;
  EXPECT_FALSE(copy == top);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
