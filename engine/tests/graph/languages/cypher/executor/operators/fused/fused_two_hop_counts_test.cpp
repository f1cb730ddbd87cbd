#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_two_hop_counts.hpp"

// Two-hop path counts walked from one end of the chain, checked against hand-counted paths of a small graph
// and against the pattern matcher's own matches of the same pattern.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// N: a, b1, b2, c1..c4, s, t; M: z.
//   a -R-> b1 (twice), a -R-> b2, z -R-> b1; b1 -S-> c1, c2, c3; b2 -S-> c4
//   s -T-> s (a self-loop), s -T-> t, t -T-> s
DirGraph two_hop_graph() {
  DirGraph graph = DirGraph::new_empty();
  std::vector<std::vector<Value>> ns;
  for (const char* id : {"a", "b1", "b2", "c1", "c2", "c3", "c4", "s", "t"}) ns.push_back({Value::string(id)});
  auto added = mutation::add_nodes_batch(graph, frame_of({"id"}, std::move(ns)), "N", "id", "id", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  added = mutation::add_nodes_batch(graph, frame_of({"id"}, {{Value::string("z")}}), "M", "id", "id", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  const auto n = [&](const char* id) { return node_of(graph, "N", id); };
  add_edge(graph, n("a"), n("b1"), "R");
  add_edge(graph, n("a"), n("b1"), "R");
  add_edge(graph, n("a"), n("b2"), "R");
  add_edge(graph, node_of(graph, "M", "z"), n("b1"), "R");
  for (const char* c : {"c1", "c2", "c3"}) add_edge(graph, n("b1"), n(c), "S");
  add_edge(graph, n("b2"), n("c4"), "S");
  add_edge(graph, n("s"), n("s"), "T");
  add_edge(graph, n("s"), n("t"), "T");
  add_edge(graph, n("t"), n("s"), "T");
  return graph;
}

const DirGraph& graph() {
  static const DirGraph built = two_hop_graph();
  return built;
}

// The statement as written: the planner may turn a pattern to start from its most selective node.
Plan parsed(const std::string& text) {
  auto query = parse_statement(text);
  if (!query) throw std::runtime_error(query.error().message());
  return plan_of_statement(std::move(*query));
}

const Pattern& pattern_of(const Plan& query) {
  return query.steps.front().kept_required_match()->patterns.front();
}

executor::CypherExecutor executor_over(const DirGraph& g) {
  static const param::QueryParams kNoParams;
  executor::CypherExecutor ex;
  ex.graph = &g;
  ex.params = &kNoParams;
  ex.functions = &executor::scalar_functions::engine_scalar_functions();
  return ex;
}

struct TwoHopCase {
  std::string label;
  std::string pattern;  // a MATCH pattern of five elements, without the MATCH
  std::string anchor;   // id of the N node the count starts from
  bool anchor_is_last = false;
  std::int64_t paths = 0;
  bool matcher_agrees = true;  // the matcher's RETURN count(*) from that anchor gives the same number
};

void PrintTo(const TwoHopCase& c, std::ostream* out) { *out << c.pattern << " from " << c.anchor; }

class TwoHopCount : public ::testing::TestWithParam<TwoHopCase> {};

TEST_P(TwoHopCount, CountsThePathsFromTheAnchor) {
  const TwoHopCase& c = GetParam();
  const Plan plan = parsed("MATCH " + c.pattern + " RETURN count(*) AS n");
  const executor::CypherExecutor ex = executor_over(graph());
  const auto counted = count_two_hop_paths_from_node(ex, pattern_of(plan).elements, {}, node_of(graph(), "N", c.anchor),
                                                     c.anchor_is_last);
  ASSERT_TRUE(counted.has_value()) << counted.error();
  EXPECT_EQ(static_cast<std::int64_t>(*counted), c.paths);
  if (!c.matcher_agrees) return;
  // The same pattern with its anchor pinned by id, run by the matcher clause by clause.
  const std::string anchor_var = c.anchor_is_last ? "c" : "a";
  const Plan pinned = plan_of(
      graph(), "MATCH " + c.pattern + " WHERE " + anchor_var + ".id = '" + c.anchor + "' RETURN count(*) AS n", true);
  const PlanRun want = run_plan_rows(graph(), pinned, {});
  ASSERT_EQ(want.error, "");
  EXPECT_EQ(want.rows, std::vector<std::string>{I(c.paths)});
}

const std::vector<TwoHopCase> kTwoHops = {
    // Two R to b1 (three S each) and one to b2 (one S).
    {"parallel first hops", "(a)-[:R]->(b)-[:S]->(c)", "a", false, 7},
    {"far label", "(a)-[:R]->(b)-[:S]->(c:N)", "a", false, 7},
    {"far label no node carries", "(a)-[:R]->(b)-[:S]->(c:M)", "a", false, 0},
    {"middle label no node carries", "(a)-[:R]->(b:M)-[:S]->(c)", "a", false, 0},
    {"type list", "(a)-[:R|S]->(b)-[:S|Q]->(c)", "a", false, 7},
    {"any type", "(a)-[]->(b)-[]->(c)", "a", false, 7},
    {"missing type", "(a)-[:R]->(b)-[:NOPE]->(c)", "a", false, 0},
    // From c1 back through b1: a twice and z once; the far node takes the labels of A.
    {"anchored at the last node", "(a)-[:R]->(b)-[:S]->(c)", "c1", true, 3},
    {"anchored at the last node with a far label", "(a:M)-[:R]->(b)-[:S]->(c)", "c1", true, 1},
    // s -T-> s -T-> t and s -T-> t -T-> s; the self-loop cannot serve both hops of s -T-> s -T-> s.
    {"self loop used once", "(a)-[:T]->(b)-[:T]->(c)", "s", false, 2},
    {"self loop used once backwards", "(a)-[:T]->(b)-[:T]->(c)", "s", true, 2},
    {"back and forth", "(a)-[:T]->(b)<-[:T]-(c)", "t", false, 1},
    // An undirected relationship is not walked here: the count is 0, though the matcher finds paths.
    {"undirected first hop", "(a)-[:R]-(b)-[:S]->(c)", "a", false, 0, false},
    {"undirected second hop", "(a)-[:R]->(b)-[:S]-(c)", "a", false, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Patterns, TwoHopCount, ::testing::ValuesIn(kTwoHops),
                         [](const auto& info) { return case_name(info.param.label); });

struct TwoHopStopCase {
  std::string label;
  bool cancel = false;  // else a deadline that has passed
};
void PrintTo(const TwoHopStopCase& c, std::ostream* os) { *os << c.label; }

class TwoHopCountStops : public ::testing::TestWithParam<TwoHopStopCase> {};

TEST_P(TwoHopCountStops, AtTheFirstRelationshipWithTheStatementsText) {
  const Plan plan = parsed("MATCH (a)-[:R]->(b)-[:S]->(c) RETURN count(*) AS n");
  executor::CypherExecutor ex = executor_over(graph());
  if (GetParam().cancel) ex.deadline.cancel_flag = std::make_shared<std::atomic<std::uint8_t>>(1);
  else ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const auto counted =
      count_two_hop_paths_from_node(ex, pattern_of(plan).elements, {}, node_of(graph(), "N", "a"), false);
  ASSERT_FALSE(counted.has_value());
  EXPECT_EQ(counted.error(), GetParam().cancel ? executor::kQueryCancelledText : executor::kQueryTimedOutText);
  // A node without relationships examines none, so nothing stops it.
  const auto none =
      count_two_hop_paths_from_node(ex, pattern_of(plan).elements, {}, node_of(graph(), "N", "c4"), false);
  ASSERT_TRUE(none.has_value()) << none.error();
  EXPECT_EQ(*none, 0u);
}

INSTANTIATE_TEST_SUITE_P(Stops, TwoHopCountStops,
                         ::testing::Values(TwoHopStopCase{"deadline", false}, TwoHopStopCase{"cancel", true}),
                         [](const auto& info) { return case_name(info.param.label); });

TEST(TwoHopCount, AChainOfAnotherLengthCountsZero) {
  const Plan plan = parsed("MATCH (a)-[:R]->(b) RETURN count(*) AS n");
  const executor::CypherExecutor ex = executor_over(graph());
  const auto counted =
      count_two_hop_paths_from_node(ex, pattern_of(plan).elements, {}, node_of(graph(), "N", "a"), false);
  ASSERT_TRUE(counted.has_value()) << counted.error();
  EXPECT_EQ(*counted, 0u);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
