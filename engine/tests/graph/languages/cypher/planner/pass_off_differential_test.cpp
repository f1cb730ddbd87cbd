#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/planner/pass_driver.hpp"
#include "graph/languages/cypher/planner/planning.hpp"

// Every optimizer pass must leave a statement's answer as it was: each statement of the table runs with all
// passes and again with one pass switched off, and both give the same columns and rows. The same table must
// make every pass fire somewhere, so that a pass that silently stops matching its shape fails here too.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

struct Statement {
  std::string text;
  bool ordered = true;  // the statement fixes the row order
};

const param::QueryParams& statement_params() {
  static const param::QueryParams params{{"name", Value::string("util")}, {"k", Value::int64(2)}};
  return params;
}

// Shapes the passes rewrite, over the code graph of the fixture.
const std::vector<Statement> kStatements = {
    {"MATCH (a:Function)-[:CALLS*2]->(b) RETURN a.name AS a, b.name AS b ORDER BY a, b"},
    {"MATCH (a:Function)-[:CALLS*1..3]->(b:Function) RETURN DISTINCT b.name AS b ORDER BY b"},
    {"MATCH (a:Function)-[:CALLS]->(b) RETURN count(a) AS n"},
    {"MATCH (f:Function) WITH f WHERE f.lines > 4 RETURN f.name AS name ORDER BY name"},
    {"MATCH (f:Function) WHERE f.name = 'util' OR f.name = 'helper' OR f.name = 'main' RETURN f.name AS n ORDER BY n"},
    {"MATCH (f:Function) WHERE elementId(f) = '0' RETURN f.name AS name"},
    {"MATCH (a:Function)-[r:CALLS]->(b) WHERE r.line > 10 RETURN a.name AS a, b.name AS b ORDER BY a, b"},
    {"MATCH (f:Function) WITH f RETURN f.name AS name ORDER BY name"},
    {"MATCH (f:Function) WITH f AS g RETURN g.name AS name ORDER BY name"},
    {"MATCH (f:Function) WITH f ORDER BY f.lines DESC LIMIT 3 RETURN f.name AS name"},
    {"MATCH (c:Class)-[:HAS_METHOD]->(f) MATCH (file:File)-[:DEFINES]->(f) RETURN c.name AS c, file.name AS file, "
     "f.name AS f ORDER BY c, file, f"},
    {"MATCH (a:Function)-[:CALLS]->(b:Function)-[:CALLS]->(a) RETURN a.name AS a, b.name AS b ORDER BY a, b"},
    {"MATCH (a)-[:CALLS]->(b:Function {name: 'util'}) RETURN a.name AS a ORDER BY a"},
    // A LIMIT above the row count keeps the rows whatever order the plan reads them in.
    {"MATCH (f:Function) RETURN f.name AS name LIMIT 20", false},
    {"MATCH (f:Function) RETURN f.lines > 4 AS big, count(*) AS n LIMIT 5", false},
    {"MATCH (f:Function) WHERE f.name = 'util' RETURN f.lines AS lines"},
    {"MATCH (f:Function), (k:Class) RETURN f.name AS f, k.name AS k ORDER BY f, k"},
    {"MATCH (n:Function) WITH n, n.lines * 2 AS s ORDER BY s DESC, n.name LIMIT 3 RETURN n.name AS name, s"},
    {"MATCH (a:Function)-[:CALLS]->(b) MATCH (a {id: 'fn:main'})-[:CALLS]->(c) RETURN b.name AS b, c.name AS c "
     "ORDER BY b, c"},
    {"MATCH (a:Function)-[:CALLS]->(b:Function)-[:CALLS]->(c {id: 'fn:pong'})-[:CALLS]->(a) RETURN a.name AS a"},
    {"MATCH ({id: 'fn:main'})-[:CALLS]->(b) RETURN count(b) AS n"},
    {"MATCH (a)-[:DEFINES]->(b)-[:CALLS]->(c)<-[:HAS_METHOD]-(d) RETURN count(*) AS n"},
    {"MATCH (a)-[r]->(b) WITH a, count(*) AS c RETURN a, c ORDER BY c DESC LIMIT 1"},
    {"MATCH (a)-[r]->(b) WITH a, count(*) AS c RETURN a.name AS name, c ORDER BY c DESC LIMIT 1"},
    {"MATCH (c:Function)-[:CALLS]->(f:Function) WITH f.id AS id, count(c) AS n RETURN n, id ORDER BY n DESC, id LIMIT 2"},
    {"MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY n DESC, name LIMIT $k"},
    {"MATCH (f {id: 'fn:main'})-[:CALLS]->(g) RETURN count(*) AS n"},
    {"MATCH (n:Function) RETURN count(*) AS n"},
    {"MATCH (a:File)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN count(*) AS n"},
    {"MATCH (f:Function) OPTIONAL MATCH (f)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY name"},
    {"MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY name"},
    {"MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS n WHERE n > 0 RETURN f.name AS name, n ORDER BY name"},
    {"MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS n RETURN f.name AS name, n ORDER BY n DESC, name LIMIT 2"},
    {"MATCH (f:Function) WHERE f.lines > 2 AND f.name STARTS WITH 'p' AND f.id CONTAINS 'o' RETURN f.name AS n "
     "ORDER BY n"},
    // The comparisons move into the node pattern; the cost order takes the cheap null test first.
    {"MATCH (f:Function) WHERE f.lines >= 2 AND f.lines < 40 AND toLower(f.id) CONTAINS 'o' AND f.id IS NOT NULL "
     "RETURN f.name AS n ORDER BY n"},
    {"MATCH (f:Function) WHERE f.name IN ['util', 'ping', 'main'] RETURN f.name AS n ORDER BY n"},
    {"MATCH (n:Function {lines: 3}) RETURN count(*) AS n"},
    {"MATCH (f:Function) RETURN f.name AS name ORDER BY f.lines DESC, name LIMIT 4"},
    {"MATCH (f:Function) WITH f, f.lines AS l MATCH (f)-[:CALLS]->(g) RETURN g.name, [i IN [1] | i + l] "
     "ORDER BY [i IN [1] | i + l], g.name LIMIT 3"},
    {"MATCH (f:Function)-[:CALLS]->(g) RETURN DISTINCT f.name AS name ORDER BY name"},
    {"MATCH (a:Function)-[:CALLS*]->(b) RETURN DISTINCT b.name AS b ORDER BY b"},
    {"MATCH (a:File)-[:DEFINES]->(f)-[:CALLS]->(g)<-[:HAS_METHOD]-(c) RETURN a.name AS a, c.name AS c ORDER BY a, c"},
    {"MATCH (f:Function {name: $name})<-[:CALLS]-(c:Function) RETURN c.name AS c ORDER BY c"},
    {"CALL () { MATCH (n:Function) RETURN count(n) AS c } RETURN c"},
    {"MATCH (a:Function) CALL (a) { MATCH (a)-[:CALLS]->(b) RETURN count(b) AS c } RETURN a.name AS a, c ORDER BY a"},
    // Each arm of a union is planned and fused on its own: a pass must leave every arm's rows as they were.
    {"MATCH (n:Function) RETURN count(*) AS n UNION ALL MATCH (n:Class) RETURN count(*) AS n", false},
    {"MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n UNION MATCH (a:Function)-[:CALLS]->(b) "
     "RETURN a.name AS name, count(b) AS n", false},
    {"MATCH (f:Function) RETURN f.name AS name ORDER BY f.lines DESC, name LIMIT 4 UNION MATCH (a:Function)-[:CALLS]->"
     "(b) RETURN DISTINCT b.name AS name", false},
    {"MATCH (a:Function)-[:CALLS*1..3]->(b:Function) RETURN b.name AS name UNION MATCH (f:Function) WHERE f.name = "
     "'util' OR f.name = 'main' RETURN f.name AS name", false},
    {"MATCH (f {id: 'fn:main'})-[:CALLS]->(g) RETURN g.name AS name UNION ALL CALL () { MATCH (n:Function) RETURN "
     "count(n) AS c } RETURN toString(c) AS name", false},
};

// Passes the fixture cannot make fire: their shapes need stored geometry, embedding stores, text indexes or
// declared valid time, which other tests build.
const std::set<std::string_view> kPassesNeedingOtherGraphs = {
    "fuse_spatial_join", "fuse_vector_score_order_limit", "fuse_text_bm25_order_limit",
    "fuse_unwind_valid_at"};

Plan plan_with(const DirGraph& graph, std::string_view text, const std::set<std::string>& skipped) {
  return plan_of(graph, text, false, skipped, statement_params());
}

class PassOff : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() { graph_ = shared_code_graph_with_endpoints(); }
  static void TearDownTestSuite() { graph_.reset(); }
  inline static dir_graph::SharedGraph graph_;
};

TEST_P(PassOff, EveryStatementGivesTheRowsOfAllPasses) {
  const std::set<std::string> skipped{GetParam()};
  for (const Statement& s : kStatements) {
    SCOPED_TRACE(s.text);
    const PlanRun all = run_plan_rows(*graph_, plan_with(*graph_, s.text, {}), statement_params());
    const PlanRun without = run_plan_rows(*graph_, plan_with(*graph_, s.text, skipped), statement_params());
    expect_same_rows(all, without, s.ordered);
  }
}

std::vector<std::string> pass_names() {
  std::vector<std::string> names;
  for (const std::string_view name : planner::optimizer_pass_names()) names.emplace_back(name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Passes, PassOff, ::testing::ValuesIn(pass_names()),
                         [](const auto& info) { return info.param; });

class PassCoverage : public PassOff {};

TEST_F(PassCoverage, EveryPassFiresOnSomeStatementOfTheTable) {
  std::set<std::string> fired;
  for (const Statement& s : kStatements) {
    const Plan plan = plan_with(*graph_, "EXPLAIN " + s.text, {});
    fired.insert(plan.optimizer_tags.begin(), plan.optimizer_tags.end());
  }
  for (const std::string& name : pass_names()) {
    if (kPassesNeedingOtherGraphs.contains(name)) continue;
    EXPECT_TRUE(fired.contains(name)) << name << " changed no statement of the table";
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
