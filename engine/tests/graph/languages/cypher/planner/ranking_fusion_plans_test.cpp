#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/statement/explain_plan.hpp"

// Which statements the ranking fusions take, and how their ORDER BY keys are resolved against the RETURN:
// a key naming a RETURN column reads that column (#i), any other key is evaluated on the projected row
// (expr). A key whose two readings could differ, and every shape the fused clauses do not cover, leaves the
// RETURN, ORDER BY and LIMIT as written.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

std::string key_text(const FusedSortKey& key) {
  std::string out = key.return_item ? "#" + std::to_string(*key.return_item) : "expr";
  out += key.ascending ? " asc" : " desc";
  out += key.nulls == NullsOrder::First ? " nulls first" : " nulls last";
  return out;
}

std::string keys_text(const std::vector<FusedSortKey>& keys) {
  std::string out;
  for (const FusedSortKey& key : keys) out += (out.empty() ? "" : ", ") + key_text(key);
  return out;
}

std::string score_text(std::uint64_t item) {
  return item == UINT64_MAX ? "score call" : "score #" + std::to_string(item);
}

// What the ranking clause of the plan holds, or "" when it has none.
std::string ranking_text(const Plan& plan) {
  for (const PlanStep& clause : plan.steps) {
    if (const auto* c = clause.as<fused::OrderByTopK>()) return "k=" + std::to_string(c->limit) + " " + keys_text(c->sort_keys);
    if (const auto* c = clause.as<fused::VectorScoreTopK>())
      return "k=" + std::to_string(c->limit) + " " + score_text(c->score_item_index) +
             (c->non_null_only ? " non-null" : "");
    if (const auto* c = clause.as<fused::TextBm25TopK>())
      return "k=" + std::to_string(c->limit) + " " + score_text(c->score_item_index) + " " + keys_text(c->sort_keys);
  }
  return "";
}

// The EXPLAIN operations of the clauses, in order, without the pass rows.
std::string explained_clauses(const DirGraph& graph, const Plan& plan) {
  std::string out;
  for (const auto& row : render_explain_plan(plan, graph).rows) {
    const std::string operation = row[1].as_string();
    if (operation.starts_with("OptimizerPass ")) continue;
    out += (out.empty() ? "" : " > ") + operation;
  }
  return out;
}

struct PlanCase {
  std::string label;
  std::string text;
  std::string clauses;  // EXPLAIN's operations
  std::string ranking;  // the fused clause's limit and keys; "" when nothing is fused
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.text; }

class RankingFusionPlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(RankingFusionPlans, FuseOrDeclineAsTheShapeAllows) {
  const PlanCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const Plan plan = plan_of(graph, "EXPLAIN " + c.text, false);
  EXPECT_EQ(explained_clauses(graph, plan), c.clauses);
  EXPECT_EQ(ranking_text(plan), c.ranking);
}

const std::vector<PlanCase> kPlanCases = {
    // The general top-k over rows of any MATCH.
    {"key naming an alias", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.name AS caller, b.name AS callee ORDER BY callee DESC LIMIT 3",
     "Match :Function > FusedOrderByTopK", "k=3 #1 desc nulls first"},
    {"key not returned", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.name AS caller ORDER BY b.lines LIMIT 3",
     "Match :Function > FusedOrderByTopK", "k=3 expr asc nulls last"},
    {"explicit nulls placement", "MATCH (a:Function)-[:CALLS]->(b) RETURN b.lines AS l ORDER BY l ASC NULLS FIRST LIMIT 2",
     "Match :Function > FusedOrderByTopK", "k=2 #0 asc nulls first"},
    {"unaliased items by expression", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.name, b.lines ORDER BY b.lines DESC, a.name LIMIT 2",
     "Match :Function > FusedOrderByTopK", "k=2 #1 desc nulls first, #0 asc nulls last"},
    {"property of an alias text", "MATCH (a:Function)-[:CALLS]->(b) RETURN b.name AS `b.lines` ORDER BY b.lines LIMIT 2",
     "Match :Function > FusedOrderByTopK", "k=2 expr asc nulls last"},
    {"skip stays behind the heap", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.name AS caller ORDER BY caller SKIP 2 LIMIT 3",
     "Match :Function > FusedOrderByTopK > Skip", "k=5 #0 asc nulls last"},
    {"skip zero", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.name AS caller ORDER BY caller SKIP 0 LIMIT 3",
     "Match :Function > FusedOrderByTopK", "k=3 #0 asc nulls last"},
    {"statement opening with the return", "RETURN 1 AS x ORDER BY x LIMIT 1", "FusedOrderByTopK", "k=1 #0 asc nulls last"},
    {"after unwind", "UNWIND [3, 1, 2] AS x RETURN x ORDER BY x DESC LIMIT 2", "Unwind > FusedOrderByTopK",
     "k=2 #0 desc nulls first"},
    {"comprehension variable shadowing an alias",
     "MATCH (a:Function)-[:CALLS]->(b) RETURN a.name AS x, b.name AS y ORDER BY [x IN [b.lines] | x * 2] LIMIT 3",
     "Match :Function > FusedOrderByTopK", "k=3 expr asc nulls last"},
    // The RETURN carries the names a key reads inside a comprehension too, so the column it names holds the same value.
    {"returned expression reading a name only its comprehension uses",
     "MATCH (f:Function) WITH f, f.lines AS l MATCH (f)-[:CALLS]->(g) RETURN g.name, [i IN [1] | i + l] ORDER BY [i IN [1] | i + l] LIMIT 3",
     "Match :Function > With > Match > FusedOrderByTopK", "k=3 #1 asc nulls last"},
    {"case over properties",
     "MATCH (a:Function)-[:CALLS]->(b) RETURN b.name AS y ORDER BY CASE WHEN b.lines > 3 THEN 0 ELSE 1 END, y LIMIT 3",
     "Match :Function > FusedOrderByTopK", "k=3 expr asc nulls last, #0 asc nulls last"},
    {"function call item of a single-node scan", "MATCH (n:Function) RETURN n.name, toUpper(n.name) AS u ORDER BY n.name LIMIT 10",
     "Match :Function > FusedOrderByTopK", "k=10 #0 asc nulls last"},
    // Keys whose value could differ once the RETURN has projected the row.
    {"alias inside a larger key", "MATCH (a:Function)-[:CALLS]->(b) RETURN b.lines AS l ORDER BY l + 1 LIMIT 3",
     "Match :Function > Return > OrderBy > Limit", ""},
    {"alias as a comprehension's list", "MATCH (a:Function)-[:CALLS]->(b) RETURN b.lines AS l ORDER BY [v IN [l] | v] LIMIT 3",
     "Match :Function > Return > OrderBy > Limit", ""},
    {"alias in a case condition",
     "MATCH (a:Function)-[:CALLS]->(b) RETURN b.lines AS l ORDER BY CASE WHEN l > 3 THEN 0 ELSE 1 END LIMIT 3",
     "Match :Function > Return > OrderBy > Limit", ""},
    {"alias as a map projection's root", "MATCH (a:Function)-[:CALLS]->(b) RETURN a AS c, b.name AS y ORDER BY c{.name} LIMIT 3",
     "Match :Function > Return > OrderBy > Limit", ""},
    // Shapes no top-k clause covers.
    {"zero limit", "MATCH (a:Function)-[:CALLS]->(b) RETURN a.name AS caller ORDER BY caller LIMIT 0",
     "Match :Function > Return > OrderBy > Limit", ""},
    {"distinct", "MATCH (a:Function)-[:CALLS]->(b) RETURN DISTINCT a.name AS caller ORDER BY caller LIMIT 3",
     "Match :Function > Return > OrderBy > Limit", ""},
    {"aggregate item", "UNWIND [1, 2, 2] AS x RETURN x, count(*) AS c ORDER BY c DESC LIMIT 1",
     "Unwind > Return > OrderBy > Limit", ""},
    {"star", "MATCH (a:Function)-[:CALLS]->(b) RETURN * ORDER BY a.name LIMIT 2", "Match :Function > Return > OrderBy > Limit", ""},
    // The first arm of a set operation is planned as a statement of its own.
    {"first arm of a union", "RETURN 1 AS x ORDER BY x LIMIT 1 UNION RETURN 2 AS x", "FusedOrderByTopK > Union",
     "k=1 #0 asc nulls last"},
    // Rows ranked by a retrieval score.
    {"vector score item", "MATCH (n:Function) RETURN n.name AS name, vector_score(n, 'emb', [1.0]) AS s ORDER BY s DESC LIMIT 5",
     "Match :Function > FusedVectorScoreTopK [requested=auto]", "k=5 score #1"},
    {"vector score as the key", "MATCH (n:Function) RETURN n.name AS name ORDER BY vector_score(n, 'emb', [1.0]) DESC LIMIT 3",
     "Match :Function > FusedVectorScoreTopK [requested=auto]", "k=3 score call"},
    {"vector score ascending", "MATCH (n:Function) RETURN n.name AS name, vector_score(n, 'emb', [1.0]) AS s ORDER BY s ASC LIMIT 5",
     "Match :Function > FusedOrderByTopK", "k=5 #1 asc nulls last"},
    {"vector score with nulls last",
     "MATCH (n:Function) RETURN n.name AS name, vector_score(n, 'emb', [1.0]) AS s ORDER BY s DESC NULLS LAST LIMIT 5",
     "Match :Function > FusedOrderByTopK", "k=5 #1 desc nulls last"},
    {"text score item", "MATCH (n:Function) RETURN n.name AS name, text_bm25(n, 'name', 'util') AS s ORDER BY s LIMIT 2",
     "Match :Function > FusedTextBm25TopK", "k=2 score #1 #1 asc nulls last"},
    {"text score descending", "MATCH (n:Function) RETURN n.name AS name ORDER BY text_bm25(n, 'name', 'util') DESC LIMIT 2",
     "Match :Function > FusedTextBm25TopK", "k=2 score call expr desc nulls first"},
    {"text score with a second key",
     "MATCH (n:Function) RETURN n.name AS name, text_bm25(n, 'name', 'util') AS s ORDER BY s, name LIMIT 2",
     "Match :Function > FusedOrderByTopK", "k=2 #1 asc nulls last, #0 asc nulls last"},
};

INSTANTIATE_TEST_SUITE_P(Statements, RankingFusionPlans, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return case_name(info.param.label); });

// A WHERE right before the RETURN that asks for a non-null vector score: only its last conjunct is the
// fused clause's to apply.
struct ScoreTestCase {
  std::string label;
  std::string where;
  std::string clauses;
  std::string ranking;
};

void PrintTo(const ScoreTestCase& c, std::ostream* out) { *out << c.where; }

class VectorScoreTest : public ::testing::TestWithParam<ScoreTestCase> {};

TEST_P(VectorScoreTest, LastConjunctMovesIntoTheFusedClause) {
  const ScoreTestCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const std::string text = "MATCH (n:Function) WITH n " + c.where +
                           " RETURN n.name AS name, vector_score(n, 'emb', [1.0]) AS s ORDER BY s DESC LIMIT 4";
  const Plan plan = plan_of(graph, "EXPLAIN " + text, false);
  EXPECT_EQ(explained_clauses(graph, plan), c.clauses);
  EXPECT_EQ(ranking_text(plan), c.ranking) << render_steps(plan.steps);
}

const std::vector<ScoreTestCase> kScoreTests = {
    {"whole where", "WHERE vector_score(n, 'emb', [1.0]) IS NOT NULL", "Match :Function > FusedVectorScoreTopK [requested=auto]",
     "k=4 score #1 non-null"},
    {"last conjunct", "WHERE n.lines IS NOT NULL AND vector_score(n, 'emb', [1.0]) IS NOT NULL",
     "Match :Function > Where > FusedVectorScoreTopK [requested=auto]", "k=4 score #1 non-null"},
    // A comparison the push-down moves into the node pattern leaves the score test the whole WHERE.
    {"beside a pushed comparison", "WHERE n.lines > 1 AND vector_score(n, 'emb', [1.0]) IS NOT NULL",
     "Match :Function > FusedVectorScoreTopK [requested=auto]", "k=4 score #1 non-null"},
    {"ahead of a pushed comparison", "WHERE vector_score(n, 'emb', [1.0]) IS NOT NULL AND n.lines > 1",
     "Match :Function > FusedVectorScoreTopK [requested=auto]", "k=4 score #1 non-null"},
    // The cost order, which runs before the fusions, puts the cheap null test ahead of the comparison.
    {"last conjunct behind a comparison", "WHERE size(n.name) > 1 AND vector_score(n, 'emb', [1.0]) IS NOT NULL",
     "Match :Function > Where > FusedVectorScoreTopK [requested=auto]", "k=4 score #1"},
    {"first conjunct", "WHERE vector_score(n, 'emb', [1.0]) IS NOT NULL AND size(n.name) > 1",
     "Match :Function > Where > FusedVectorScoreTopK [requested=auto]", "k=4 score #1"},
    {"another call", "WHERE vector_score(n, 'other', [1.0]) IS NOT NULL",
     "Match :Function > Where > FusedVectorScoreTopK [requested=auto]", "k=4 score #1"},
};

INSTANTIATE_TEST_SUITE_P(Wheres, VectorScoreTest, ::testing::ValuesIn(kScoreTests),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
