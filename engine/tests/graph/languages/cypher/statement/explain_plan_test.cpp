#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "../../../features/temporal/valid_time_test_support.hpp"
#include "code_graph_fixture.hpp"
#include "code_graph_by_value.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/statement/explain_plan.hpp"
#include "graph/languages/cypher/planner/plan_cache.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"
#include "support/valid_time_declarations.hpp"

// The code graph holds 9 Function, 2 Class and 2 File nodes (13 in all); the estimates below follow from it.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;
using tessel::testing::declare_node_valid_time;

struct PlanCase {
  std::string label;
  std::string text;
  // The plan rows before the optimizer pass rows, as "step | operation | estimated_rows".
  std::vector<std::string> rows;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.text; }

std::string row(std::int64_t step, std::string_view operation, std::optional<std::int64_t> estimate) {
  return cells({I(step), S(operation), estimate ? I(*estimate) : "Null"});
}

// The rows of an EXPLAIN, the optimizer pass rows (always last) left out: which passes fire is the planner's
// business, checked by its own tests.
std::vector<std::string> plan_rows(const CypherResult& result) {
  std::vector<std::string> rows = shown_rows(result);
  std::erase_if(rows, [](const std::string& r) { return r.find("String(\"OptimizerPass ") != std::string::npos; });
  return rows;
}

class ExplainPlan : public SharedCodeGraphTest<PlanCase> {};

TEST_P(ExplainPlan, RendersTheStepsOfThePlan) {
  const PlanCase& c = GetParam();
  const auto result = execute_read(*graph_, "EXPLAIN " + c.text, ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_TRUE(result->explain);
  EXPECT_EQ(result->columns, (std::vector<std::string>{"step", "operation", "estimated_rows"}));
  EXPECT_EQ(plan_rows(*result), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, ExplainPlan,
    ::testing::Values(
        PlanCase{"label scan", "MATCH (n:Function) RETURN n.name",
                 {row(1, "Match :Function", 9), row(2, "Return", std::nullopt)}},
        // The planner starts with the rarer pattern; the label follows the planned order.
        PlanCase{"two patterns take the rarer label", "MATCH (a:Function), (b:Class) RETURN a.name, b.name",
                 {row(1, "Match :Class, :Function", 2), row(2, "Return", std::nullopt)}},
        PlanCase{"no label estimates every node", "MATCH (n) RETURN n.name",
                 {row(1, "Match", 13), row(2, "Return", std::nullopt)}},
        PlanCase{"absent label estimates none", "MATCH (n:Nothing) RETURN n.name",
                 {row(1, "Match :Nothing", 0), row(2, "Return", std::nullopt)}},
        PlanCase{"variable length adds an expand row",
                 "MATCH ({name: 'main'})-[:CALLS*1..2]->(b) RETURN b.name",
                 {row(1, "Match", 13), row(2, "Expand ()-[:CALLS*1..2]->()", std::nullopt),
                  row(3, "Return", std::nullopt)}},
        // Three hops: one or two fixed hops are planned as single hops, which show no expansion step.
        PlanCase{"exact hop count both directions", "MATCH (a:Function)-[:CALLS*3]-(b:Function) RETURN b.name",
                 {row(1, "Match :Function, :Function", 9),
                  row(2, "Expand (:Function)-[:CALLS*3..3]-(:Function)", std::nullopt),
                  row(3, "Return", std::nullopt)}},
        PlanCase{"incoming with type and label alternatives",
                 "MATCH (a:Function)<-[:CALLS|DEFINES*]-(b:File|Class) RETURN a.name",
                 {row(1, "Match :Function, :File, :Class", 2),
                  row(2, "Expand (:Function)<-[:CALLS|DEFINES*1..10]-(:File|Class)", std::nullopt),
                  row(3, "Return", std::nullopt)}},
        PlanCase{"single hop adds no expand row", "MATCH (a:File)-[:IMPORTS]->(b) RETURN b.name",
                 {row(1, "Match :File", 2), row(2, "Return", std::nullopt)}},
        PlanCase{"unwind then return", "UNWIND [1, 2] AS x RETURN x",
                 {row(1, "Unwind", std::nullopt), row(2, "Return", std::nullopt)}},
        PlanCase{"count of every node is fused", "MATCH (n) RETURN count(n)", {row(1, "FusedCountAll", 1)}},
        PlanCase{"count of one type is fused", "MATCH (n:Class) RETURN count(n)",
                 {row(1, "FusedCountTypedNode :Class", 1)}},
        PlanCase{"count of an empty type estimates none", "MATCH (n:Nothing) RETURN count(n)",
                 {row(1, "FusedCountTypedNode :Nothing", 0)}}),
    [](const auto& info) { return case_name(info.param.label); });

TEST(ExplainPlanPasses, FollowTheClausesInOrder) {
  const DirGraph graph = build_code_graph();
  const auto result = execute_read(graph, "EXPLAIN MATCH (f:Function) WHERE f.name = 'x' RETURN f", ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const std::vector<std::string> rows = shown_rows(*result);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), row(static_cast<std::int64_t>(rows.size()), "OptimizerPass push_where_into_match",
                              std::nullopt));
}

// A statement pinned to a valid time opens its plan with the context, so its first clause is step 2.
TEST(ExplainPlanContext, ComesFirst) {
  const DirGraph graph = build_code_graph();
  const auto result = execute_read(graph, "EXPLAIN FOR VALID_TIME ALL MATCH (n:Function) RETURN n.name", ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const std::vector<std::string> rows = shown_rows(*result);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], row(1, "ValidTimeContext axis=VALID_TIME targets=none instant: all", std::nullopt));
  EXPECT_EQ(rows[1], row(2, "Match :Function", 9));
}

// ---- each fused step: the pass that makes it, the step EXPLAIN shows, and the rows it runs to ----

struct FusedStepCase {
  std::string label;
  std::string text;
  // Every operation of the EXPLAIN, the optimizer pass rows included: a pass that stops firing, or a step the
  // plan loses, changes this list.
  std::vector<std::string> operations;
  // The rows of the statement, which the clause-by-clause run must give as well; sorted unless `ordered`.
  std::vector<std::string> rows;
  bool ordered = true;
  // The graph the statement runs on, for a step the code graph cannot make; none for the code graph.
  DirGraph (*fixture)() = nullptr;
};

void PrintTo(const FusedStepCase& c, std::ostream* out) { *out << c.text; }

std::vector<std::string> operations_of(const CypherResult& result) {
  std::vector<std::string> operations;
  for (const auto& row : result.rows) operations.push_back(row.at(1).is_null() ? "Null" : row.at(1).as_string());
  return operations;
}

class FusedStepPlan : public SharedCodeGraphTest<FusedStepCase> {};

TEST_P(FusedStepPlan, ExplainsTheFusedStepAndRunsItToTheRowsOfTheUnfusedPlan) {
  const FusedStepCase& c = GetParam();
  const std::unique_ptr<DirGraph> own = c.fixture ? std::make_unique<DirGraph>(c.fixture()) : nullptr;
  const DirGraph& graph = own ? *own : *graph_;
  const auto explained = execute_read(graph, "EXPLAIN " + c.text, ExecuteOptions{});
  ASSERT_TRUE(explained.has_value()) << explained.error().message();
  EXPECT_EQ(operations_of(*explained), c.operations);
  EXPECT_EQ(rows_of(graph, c.text, c.ordered), in_order(c.rows, c.ordered));
  ExecuteOptions unfused;
  unfused.fusions_off = true;
  EXPECT_EQ(rows_of(graph, c.text, c.ordered, unfused), in_order(c.rows, c.ordered));
}

// Four documents: their texts under a text index over body, and a vector of two components each.
DirGraph ranked_docs_graph() {
  DirGraph graph = DirGraph::new_empty();
  auto added = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "body"}, {{Value::string("d1"), Value::string("graph graph parse")},
                                {Value::string("d2"), Value::string("graph json")},
                                {Value::string("d3"), Value::string("write index")},
                                {Value::string("d4"), Value::string("read")}}),
      "Doc", "id", "id", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  tessel::testing::run_write(graph,
                             "CALL db.node_text_index.build({type: 'Doc', text_column: 'body'}) YIELD indexed "
                             "RETURN indexed");
  tessel::testing::run_write(
      graph,
      "UNWIND [{id: 'd1', v: [0.0, 1.0]}, {id: 'd2', v: [1.0, 0.0]}, {id: 'd3', v: [-1.0, 0.0]}, "
      "{id: 'd4', v: [1.0, 1.0]}] AS row MATCH (d:Doc {id: row.id}) WITH collect({node: d, vector: row.v}) AS entries "
      "CALL db.node_embeddings.set({type: 'Doc', text_column: 'body', entries: entries}) YIELD stored RETURN stored");
  return graph;
}

// Contracts valid over half-open intervals of days: a for 2020, b always, c from 2020-06-15 on, d until then.
DirGraph valid_contracts_graph() {
  using features::temporal::testing::date;
  DirGraph graph = DirGraph::new_empty();
  auto added = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "vf", "vt"}, {{Value::string("a"), date(2020, 1, 1), date(2021, 1, 1)},
                                    {Value::string("b"), Value::null(), Value::null()},
                                    {Value::string("c"), date(2020, 6, 15), Value::null()},
                                    {Value::string("d"), date(2019, 1, 1), date(2020, 6, 15)}}),
      "Contract", "id", "id", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  declare_node_valid_time(
      graph, "Contract",
      features::temporal::TemporalConfig{"vf", "vt", features::temporal::ValidityConvention::HalfOpen, std::nullopt,
                                         std::nullopt});
  return graph;
}

// Two square regions apart and three cities: one in each region and one in neither.
DirGraph regions_and_cities_graph() {
  DirGraph graph = DirGraph::new_empty();
  auto regions = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "wkt"}, {{Value::string("west"), Value::string("POLYGON((0 0,10 0,10 10,0 10,0 0))")},
                               {Value::string("east"), Value::string("POLYGON((20 0,30 0,30 10,20 10,20 0))")}}),
      "Region", "id", "id", std::nullopt);
  if (!regions) throw std::runtime_error(regions.error());
  auto cities = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "lat", "lon"}, {{Value::string("c1"), Value::float64(5.0), Value::float64(5.0)},
                                      {Value::string("c2"), Value::float64(5.0), Value::float64(25.0)},
                                      {Value::string("c3"), Value::float64(50.0), Value::float64(50.0)}}),
      "City", "id", "id", std::nullopt);
  if (!cities) throw std::runtime_error(cities.error());
  declare_spatial_labels(graph, {"Region"}, {"City"});
  return graph;
}

// 13 nodes (9 Function, 2 Class, 2 File) and 14 relationships (7 CALLS, 3 DEFINES, 3 HAS_METHOD, 1 IMPORTS).
const std::string kCountStar = "OptimizerPass rewrite_count_bound_var_to_star";
const std::string kShortCircuit = "OptimizerPass fuse_count_short_circuits";

const std::vector<FusedStepCase> kFusedStepCases = {
    FusedStepCase{"count of every node", "MATCH (n) RETURN count(n) AS n",
                  {"FusedCountAll", kCountStar, kShortCircuit}, {I(13)}},
    FusedStepCase{"count of one label", "MATCH (n:Function) RETURN count(*) AS n",
                  {"FusedCountTypedNode :Function", kShortCircuit}, {I(9)}},
    FusedStepCase{"count of a label union", "MATCH (n:Function|Class) RETURN count(n) AS n",
                  {"FusedCountLabelUnion :Function|Class", kCountStar, kShortCircuit}, {I(11)}},
    FusedStepCase{"count of one relationship type", "MATCH (a)-[r:CALLS]->(b) RETURN count(r) AS n",
                  {"FusedCountTypedEdge :CALLS", kCountStar, kShortCircuit}, {I(7)}},
    FusedStepCase{"count of every relationship", "MATCH (a)-[r]->(b) RETURN count(r) AS n",
                  {"FusedCountAllEdges", kCountStar, kShortCircuit}, {I(14)}},
    FusedStepCase{"count into an anchor", "MATCH (a)-[:CALLS]->({id: 'fn:util'}) RETURN count(a) AS n",
                  {"FusedCountAnchoredEdges (anchor id fn:util ← :CALLS)", kCountStar,
                   "OptimizerPass optimize_pattern_start_node", "OptimizerPass fuse_anchored_edge_count"},
                  {I(2)}},
    FusedStepCase{"count by relationship type", "MATCH ()-[r]->() RETURN type(r) AS t, count(*) AS c",
                  {"FusedCountEdgesByType", kShortCircuit},
                  {cells({S("CALLS"), I(7)}), cells({S("DEFINES"), I(3)}), cells({S("HAS_METHOD"), I(3)}),
                   cells({S("IMPORTS"), I(1)})},
                  false},
    FusedStepCase{"grouped count over one hop",
                  "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY name",
                  {"FusedMatchReturnAggregate", "OrderBy", "OptimizerPass fuse_match_return_aggregate"},
                  {cells({S("helper"), I(1)}), cells({S("ping"), I(1)}), cells({S("pong"), I(1)}),
                   cells({S("recur"), I(1)}), cells({S("right"), I(1)}), cells({S("util"), I(2)})}},
    FusedStepCase{"grouped count through a WITH",
                  "MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS n RETURN f.name AS name, n "
                  "ORDER BY n DESC, name",
                  {"FusedMatchWithAggregate", "Return", "OrderBy", "OptimizerPass fuse_match_with_aggregate"},
                  {cells({S("util"), I(2)}), cells({S("helper"), I(1)}), cells({S("ping"), I(1)}),
                   cells({S("pong"), I(1)}), cells({S("recur"), I(1)}), cells({S("right"), I(1)})}},
    FusedStepCase{"optional count per row",
                  "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) RETURN f.name AS name, count(g) AS n",
                  {"Match :Function", "FusedOptionalMatchAggregate",
                   "OptimizerPass fuse_optional_match_aggregate"},
                  {cells({S("helper"), I(1)}), cells({S("left"), I(1)}), cells({S("lonely"), I(0)}),
                   cells({S("main"), I(2)}), cells({S("ping"), I(1)}), cells({S("pong"), I(1)}),
                   cells({S("recur"), I(1)}), cells({S("right"), I(0)}), cells({S("util"), I(0)})},
                  false},
    FusedStepCase{"first names by a label scan", "MATCH (n:Function) RETURN n.name AS name ORDER BY name LIMIT 3",
                  {"FusedNodeScanTopK (k=3)", "OptimizerPass fuse_node_scan_top_k"},
                  {S("helper"), S("left"), S("lonely")}},
    // A WHERE moved whole into the scanned node is tested by the scan alone; one with a text match left over
    // keeps its filter on the fused step.
    FusedStepCase{"first names above a bound the scan tests",
                  "MATCH (n:Function) WHERE n.name > 'm' RETURN n.name AS name ORDER BY name LIMIT 2",
                  {"FusedNodeScanTopK (k=2)", "OptimizerPass push_where_into_match", "OptimizerPass fuse_node_scan_top_k"},
                  {S("main"), S("ping")}},
    FusedStepCase{"first names above a bound with a text match left over",
                  "MATCH (n:Function) WHERE n.name > 'm' AND n.name ENDS WITH 'g' RETURN n.name AS name "
                  "ORDER BY name LIMIT 2",
                  {"FusedNodeScanTopK (k=2) +filter", "OptimizerPass push_where_into_match",
                   "OptimizerPass fuse_node_scan_top_k"},
                  {S("ping"), S("pong")}},
    FusedStepCase{"aggregate of the names in a list the scan tests",
                  "MATCH (n:Function) WHERE n.name IN ['main', 'util', 'none'] RETURN count(*) AS c",
                  {"FusedNodeScanAggregate", "OptimizerPass push_where_into_match",
                   "OptimizerPass fuse_node_scan_aggregate"},
                  {I(2)}},
    FusedStepCase{"names past a skip", "MATCH (n:Function) RETURN n.name AS name ORDER BY name SKIP 1 LIMIT 2",
                  {"Match :Function", "FusedOrderByTopK", "Skip", "OptimizerPass fuse_order_by_top_k"},
                  {S("left"), S("lonely")}},
    FusedStepCase{"aggregate of a label scan", "MATCH (n:Function) RETURN min(n.name) AS first, count(*) AS c",
                  {"FusedNodeScanAggregate", "OptimizerPass fuse_node_scan_aggregate"},
                  {cells({S("helper"), I(9)})}},
    FusedStepCase{"count of a three hop chain",
                  "MATCH (a:File)-[:DEFINES]->(f)-[:CALLS]->(g)<-[:HAS_METHOD]-(w) RETURN count(*) AS n",
                  {"FusedChainPathCount (k=3)", "OptimizerPass fuse_chain_path_count"}, {I(3)}},
    // Three paths from the file b.py's importer: main and helper call util, main calls helper.
    FusedStepCase{"distinct far ends of a three hop chain",
                  "MATCH (b:File)<-[:IMPORTS]-(a)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN count(DISTINCT g) AS n",
                  {"FusedChainDistinctCount (k=3)", "OptimizerPass fuse_chain_path_count"}, {I(2)}},
    FusedStepCase{"paths of a three hop chain by its far end",
                  "MATCH (b:File)<-[:IMPORTS]-(a)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN g.name AS name, count(*) AS n",
                  {"FusedChainGroupedPathCount (k=3)", "OptimizerPass fuse_chain_path_count"},
                  {cells({S("helper"), I(1)}), cells({S("util"), I(2)})}, false},
    // main reaches helper, util and util through helper; helper util; recur its own loop once; ping and pong
    // each other and themselves back; left right.
    FusedStepCase{"count of variable-length paths", "MATCH p = (a)-[:CALLS*]->(b) RETURN count(*) AS n",
                  {"FusedVarLengthPathCount (*1..10)", "OptimizerPass fuse_chain_path_count"}, {I(10)}},
    FusedStepCase{"count by label list", "MATCH (n) RETURN labels(n) AS t, count(*) AS c",
                  {"FusedCountByType", kShortCircuit},
                  {cells({L({S("Class")}), I(2)}), cells({L({S("File")}), I(2)}),
                   cells({L({S("Function")}), I(9)})},
                  false},
    // Cosine similarity to [1, 0]: d2 1, d4 0.71, d1 0, d3 -1.
    FusedStepCase{"documents nearest a vector",
                  "MATCH (d:Doc) RETURN d.id AS id ORDER BY vector_score(d, 'body_emb', [1.0, 0.0]) DESC LIMIT 2",
                  {"Match :Doc", "FusedVectorScoreTopK [requested=auto]", "OptimizerPass fuse_vector_score_order_limit"},
                  {S("d2"), S("d4")}, true, &ranked_docs_graph},
    // d1 holds the word twice in three words, d2 once in two; the others not at all.
    FusedStepCase{"documents best matching a text",
                  "MATCH (d:Doc) RETURN d.id AS id ORDER BY text_bm25(d, 'body', 'graph') DESC LIMIT 2",
                  {"Match :Doc", "FusedTextBm25TopK", "OptimizerPass fuse_text_bm25_order_limit"}, {S("d1"), S("d2")},
                  true, &ranked_docs_graph},
    // 2020-06-15: a, b and c (d's half-open end leaves it out); 2019-06-01: b and d.
    FusedStepCase{"contracts valid at each day",
                  "UNWIND [date('2020-06-15'), date('2019-06-01')] AS day MATCH (c:Contract) "
                  "WHERE valid_at(c, day) RETURN toString(day) AS day, count(c) AS n",
                  {"ValidTimeContext axis=VALID_TIME targets=none instant: all (default skipped: valid_at)", "Unwind",
                   "FusedValidAtJoin :Contract (counted)", "Return", "OptimizerPass fuse_unwind_valid_at"},
                  {cells({S("2020-06-15"), I(3)}), cells({S("2019-06-01"), I(2)})}, true,
                  &valid_contracts_graph},
    FusedStepCase{"cities inside regions",
                  "MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN r.id AS region, c.id AS city",
                  {"SpatialJoin :Region ⊇ :City", "Return", "OptimizerPass fuse_spatial_join"},
                  {cells({S("east"), S("c2")}), cells({S("west"), S("c1")})}, false,
                  &regions_and_cities_graph},
};

INSTANTIATE_TEST_SUITE_P(Statements, FusedStepPlan, ::testing::ValuesIn(kFusedStepCases),
                         [](const auto& info) { return case_name(info.param.label); });

// The kinds of fused step the plans of the table hold, by their place among the plan step's alternatives.
std::set<std::size_t> fused_kinds_of_the_table() {
  std::set<std::size_t> kinds;
  const DirGraph code_graph = build_code_graph();
  for (const FusedStepCase& c : kFusedStepCases) {
    const std::unique_ptr<DirGraph> own = c.fixture ? std::make_unique<DirGraph>(c.fixture()) : nullptr;
    for (const PlanStep& step : plan_of(own ? *own : code_graph, c.text, false).steps)
      if (step.is_fused()) kinds.insert(step.v.index());
  }
  return kinds;
}

// A fused step added to the plan without a row above fails here.
TEST(FusedStepPlanCoverage, EveryKindOfFusedStepHasARow) {
  const std::set<std::size_t> kinds = fused_kinds_of_the_table();
  for (std::size_t kind = kFirstFusedAlternative; kind < std::variant_size_v<PlanStep::Variant>; ++kind)
    EXPECT_TRUE(kinds.contains(kind)) << "no statement of the table plans the fused step of alternative " << kind;
}

// ---- labels of the clauses no read statement of the code graph plans ----

struct LabelCase {
  std::string label;
  PlanStep clause;
  std::string text;
};

void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.text; }

class ClauseLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ClauseLabel, NamesTheClause) { EXPECT_EQ(clause_display_label(GetParam().clause), GetParam().text); }

PlanStep anchored(AnchorDirection direction, std::optional<std::vector<std::string>> types) {
  fused::CountAnchoredEdges c;
  c.anchor_val = Value::string("fn:main");
  c.anchor_direction = direction;
  c.edge_types = std::move(types);
  return c;
}

PlanStep load_csv(bool headers) {
  LoadCsvClause c;
  c.with_headers = headers;
  return c;
}

PlanStep typed_edge(bool undirected) {
  fused::CountTypedEdge c;
  c.edge_type = "CALLS";
  c.undirected = undirected;
  return c;
}

PlanStep create_index(IndexKind kind) {
  CreateIndex c;
  c.index_type = kind;
  return SchemaCommand{c};
}

PlanStep node_scan_top_k(bool filtered) {
  fused::NodeScanTopK c{StepMatch{}, std::nullopt, StepProjection{}, {}, 7};
  if (filtered) {
    const CypherQuery q = cypher::testing::parse_ok("MATCH (n) WHERE n.lines > 1 RETURN n");
    const MatchClause* match = q.clauses.front().as<MatchClause>();
    c.where_predicate = match->where_clause ? match->where_clause->predicate
                                            : q.clauses[1].as<WhereClause>()->predicate;
  }
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Clauses, ClauseLabel,
    ::testing::Values(
        LabelCase{"load csv with headers", load_csv(true), "LoadCsv (with headers)"},
        LabelCase{"load csv", load_csv(false), "LoadCsv"},
        LabelCase{"anchored outgoing", anchored(AnchorDirection::Outgoing, std::vector<std::string>{"CALLS", "USES"}),
                  "FusedCountAnchoredEdges (anchor id fn:main → :CALLS|USES)"},
        LabelCase{"anchored incoming any type", anchored(AnchorDirection::Incoming, std::nullopt),
                  "FusedCountAnchoredEdges (anchor id fn:main ← :*)"},
        LabelCase{"typed edge", typed_edge(false), "FusedCountTypedEdge :CALLS"},
        LabelCase{"typed edge undirected", typed_edge(true), "FusedCountTypedEdge :CALLS undirected"},
        LabelCase{"plain index", create_index(IndexKind::Unspecified), "CreateIndex"},
        LabelCase{"text index", create_index(IndexKind::Text), "CreateIndex (TEXT)"},
        LabelCase{"drop constraint", SchemaCommand{ConstraintCommand{constraint_command::Drop{"c", false}}},
                  "DropConstraint"},
        LabelCase{"node scan top k", node_scan_top_k(false), "FusedNodeScanTopK (k=7)"},
        LabelCase{"node scan top k filtered", node_scan_top_k(true), "FusedNodeScanTopK (k=7) +filter"},
        LabelCase{"spatial join", fused::SpatialJoin{"c", "p", "Region", "Site", SpatialProbeKind::Location, std::nullopt},
                  "SpatialJoin :Region ⊇ :Site"}),
    [](const auto& info) { return case_name(info.param.label); });

TEST(ExplainNodeText, ShowsLabelsNotVariables) {
  NodePattern chain;
  chain.variable = "n";
  chain.node_type = "A";
  chain.extra_labels = {"B", "C"};
  NodePattern alternatives;
  alternatives.node_type = "A";
  alternatives.alt_labels = std::vector<std::string>{"A", "B"};
  NodePattern bare;
  bare.variable = "m";
  EXPECT_EQ(explain_node_text(&chain), "(:A:B:C)");
  EXPECT_EQ(explain_node_text(&alternatives), "(:A|B)");
  EXPECT_EQ(explain_node_text(&bare), "()");
  EXPECT_EQ(explain_node_text(nullptr), "()");
}

// The index a node pattern starts from, as EXPLAIN names it, in memory and on a loaded disk root: the row
// names the index the scan then reads, and the statement's rows are those of a scan.
namespace explain_index {


// Seven Fruit (one without a name, whose title stands in) and a Tag, with an equality index on the names and a
// range index on `n`; `colour` has none.
DirGraph fruit_graph() {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_writes(graph, {"CREATE (:Fruit {id: 'f1', name: 'apple', n: 1, colour: 'red'}), (:Fruit {id: 'f2', name: 'apricot', n: 2}),"
                  " (:Fruit {id: 'f3', name: 'banana', n: 3}), (:Fruit {id: 'f4', name: 'apple', n: 4, colour: 'green'}),"
                  " (:Fruit {id: 'f5', name: 'cherry', n: 5}), (:Fruit {id: 'f6', title: 'fig', n: 6}),"
                  " (:Fruit {id: 'f7', name: 'date', n: 7}), (:Tag {id: 't1', name: 'apple'})",
                  "CREATE INDEX FOR (n:Fruit) ON (n.name)", "CREATE RANGE INDEX FOR (n:Fruit) ON (n.n)"});
  return graph;
}

// The EXPLAIN rows that name an index, as "operation | estimated_rows".
std::vector<std::string> index_rows(const DirGraph& graph, const std::string& statement,
                                    const ExecuteOptions& options = {}) {
  std::vector<std::string> rows;
  for (const std::string& row : tessel::testing::statement_rows(graph, "EXPLAIN " + statement, options)) {
    const std::size_t at = row.find("String(\"IndexSeek ");
    if (at == std::string::npos) continue;
    rows.push_back(row.substr(at));
  }
  return rows;
}

std::string seek(const std::string& operation, int candidates) {
  return "String(\"IndexSeek " + operation + "\") | Int64(" + std::to_string(candidates) + ")";
}

struct ExplainIndexCase {
  const char* name;
  const char* statement;
  std::vector<std::string> memory;  // the index rows in memory
  std::vector<std::string> disk;    // and on the loaded disk root, whose name index is its persisted bundle
  std::vector<std::string> rows;
};

const param::QueryParams kParams{{"name", datatypes::Value::string("banana")}};

ExecuteOptions with_params() {
  ExecuteOptions options;
  options.params = &kParams;
  return options;
}

class ExplainIndex : public ::testing::TestWithParam<ExplainIndexCase> {};

TEST_P(ExplainIndex, NamesTheIndexTheScanReads) {
  const ExplainIndexCase& c = GetParam();
  const DirGraph memory = fruit_graph();
  const auto root = tessel::testing::reopened_disk_mode_graph(memory);
  EXPECT_EQ(index_rows(memory, c.statement, with_params()), c.memory);
  EXPECT_EQ(index_rows(*root.graph, c.statement, with_params()), c.disk);
  EXPECT_EQ(tessel::testing::statement_rows(memory, c.statement, with_params()), c.rows);
  EXPECT_EQ(tessel::testing::statement_rows(*root.graph, c.statement, with_params()), c.rows);
}

const std::vector<std::string> kNone;

INSTANTIATE_TEST_SUITE_P(
    Predicates, ExplainIndex,
    ::testing::Values(
        ExplainIndexCase{"InlineEquality", "MATCH (n:Fruit {name: 'apple'}) RETURN n.id ORDER BY n.id",
                         {seek(":Fruit(name) equality", 2)}, {seek(":Fruit(name) equality", 2)},
                         {"String(\"f1\")", "String(\"f4\")"}},
        ExplainIndexCase{"WhereEquality", "MATCH (n:Fruit) WHERE n.name = 'apricot' RETURN n.id",
                         {seek(":Fruit(name) equality", 1)}, {seek(":Fruit(name) equality", 1)}, {"String(\"f2\")"}},
        ExplainIndexCase{"ParameterEquality", "MATCH (n:Fruit {name: $name}) RETURN n.id",
                         {seek(":Fruit(name) equality", 1)}, {seek(":Fruit(name) equality", 1)}, {"String(\"f3\")"}},
        // The title stands in for the missing name, in the index as in the scan.
        ExplainIndexCase{"InList", "MATCH (n:Fruit) WHERE n.name IN ['banana', 'fig', 'none'] RETURN n.id ORDER BY n.id",
                         {seek(":Fruit(name) equality IN", 2)}, {seek(":Fruit(name) equality IN", 2)},
                         {"String(\"f3\")", "String(\"f6\")"}},
        ExplainIndexCase{"Id", "MATCH (n:Fruit {id: 'f3'}) RETURN n.name", {seek(":Fruit(id) id", 1)},
                         {seek(":Fruit(id) id", 1)}, {"String(\"banana\")"}},
        ExplainIndexCase{"IdList", "MATCH (n:Fruit) WHERE n.id IN ['f7', 'f1', 'x'] RETURN n.id ORDER BY n.id",
                         {seek(":Fruit(id) id IN", 2)}, {seek(":Fruit(id) id IN", 2)},
                         {"String(\"f1\")", "String(\"f7\")"}},
        ExplainIndexCase{"Range", "MATCH (n:Fruit) WHERE n.n >= 6 RETURN n.id ORDER BY n.id", {seek(":Fruit(n) range", 2)},
                         {seek(":Fruit(n) range", 2)}, {"String(\"f6\")", "String(\"f7\")"}},
        // An equality wins over a range on the same pattern, and the range is tested on its candidates.
        ExplainIndexCase{"EqualityBeforeRange", "MATCH (n:Fruit) WHERE n.n < 3 AND n.name = 'apple' RETURN n.id",
                         {seek(":Fruit(name) equality", 2)}, {seek(":Fruit(name) equality", 2)}, {"String(\"f1\")"}},
        // Only the persisted index keeps its texts in order to read a prefix from.
        ExplainIndexCase{"Prefix", "MATCH (n:Fruit) WHERE n.name STARTS WITH 'ap' RETURN n.id ORDER BY n.id", kNone,
                         {seek(":Fruit(name) prefix", 3)}, {"String(\"f1\")", "String(\"f2\")", "String(\"f4\")"}},
        ExplainIndexCase{"NoIndexOnTheProperty", "MATCH (n:Fruit) WHERE n.colour = 'red' RETURN n.id", kNone, kNone,
                         {"String(\"f1\")"}},
        ExplainIndexCase{"ContainsUsesNoIndex", "MATCH (n:Fruit) WHERE n.name CONTAINS 'err' RETURN n.id", kNone, kNone,
                         {"String(\"f5\")"}},
        ExplainIndexCase{"AnotherLabelsIndexIsNotUsed", "MATCH (n:Tag {name: 'apple'}) RETURN n.id", kNone, kNone,
                         {"String(\"t1\")"}},
        // A fused scan with its top k starts from the same index.
        ExplainIndexCase{"FusedScanTopK", "MATCH (n:Fruit) WHERE n.name = 'apple' RETURN n.id ORDER BY n.id DESC LIMIT 1",
                         {seek(":Fruit(name) equality", 2)}, {seek(":Fruit(name) equality", 2)}, {"String(\"f4\")"}},
        // The second pattern starts from a node the first bound: it is not scanned.
        ExplainIndexCase{"ABoundStartIsNotScanned",
                         "MATCH (a:Fruit {id: 'f1'}) MATCH (a:Fruit {name: 'apple'}) RETURN a.id",
                         {seek(":Fruit(id) id", 1)}, {seek(":Fruit(id) id", 1)}, {"String(\"f1\")"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Creating and dropping an index between runs of one statement text, through the plan caches an engine
// holds: each EXPLAIN names what is there then, and each run of the statement, through its cached plan or
// not, gives the rows of a scan.
void check_index_changes(DirGraph& graph) {
  ParseCache parses;
  planner::PlanCaches plans;
  ExecuteOptions options;
  options.engine.parse_cache = &parses;
  options.engine.plan_caches = &plans;
  const std::string statement = "MATCH (n:Fruit) WHERE n.name = 'apple' RETURN n.id ORDER BY n.id";
  const std::vector<std::string> rows = {"String(\"f1\")", "String(\"f4\")"};
  const std::vector<std::string> named = {seek(":Fruit(name) equality", 2)};
  EXPECT_EQ(index_rows(graph, statement, options), named);
  EXPECT_EQ(tessel::testing::statement_rows(graph, statement, options), rows);
  // Both texts are now planned and the repeats are served from the cache.
  const std::uint64_t planned = plans.planned();
  EXPECT_EQ(index_rows(graph, statement, options), named);
  EXPECT_EQ(tessel::testing::statement_rows(graph, statement, options), rows);
  EXPECT_EQ(plans.planned(), planned);
  tessel::testing::run_writes(graph, {"DROP INDEX FOR (n:Fruit) ON (n.name)"});
  EXPECT_EQ(index_rows(graph, statement, options), kNone);
  EXPECT_EQ(tessel::testing::statement_rows(graph, statement, options), rows);
  tessel::testing::run_writes(graph, {"CREATE INDEX FOR (n:Fruit) ON (n.name)"});
  EXPECT_EQ(index_rows(graph, statement, options), named);
  EXPECT_EQ(tessel::testing::statement_rows(graph, statement, options), rows);
}

TEST(ExplainIndexChanges, InMemory) {
  DirGraph graph = fruit_graph();
  check_index_changes(graph);
}

TEST(ExplainIndexChanges, OnALoadedDiskRoot) {
  auto root = tessel::testing::reopened_disk_mode_graph(fruit_graph());
  check_index_changes(*root.graph);
}

}  // namespace explain_index

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
