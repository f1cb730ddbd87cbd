#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"

// Aggregations streamed over the rows of a MATCH.
//
// A WITH ends the scope of every variable it does not project, whichever road aggregates it: the groups a
// streamed WITH keeps carry the node their keys were read from for its own ORDER BY, and nothing after the
// WITH may see that node (a `RETURN *` lists the WITH's columns alone).
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

struct ScopeCase {
  std::string label;
  std::string text;
  std::vector<std::string> columns;
};

void PrintTo(const ScopeCase& c, std::ostream* out) { *out << c.text; }

class StreamedWithScope : public SharedCodeGraphTest<ScopeCase> {};

TEST_P(StreamedWithScope, ListsTheProjectedColumnsAlone) {
  const ScopeCase& c = GetParam();
  for (const DirGraph* graph : {static_cast<const DirGraph*>(graph_.get()), &disk_graph()}) {
    const auto result = execute_read(*graph, c.text, {});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->columns, c.columns);
    EXPECT_FALSE(result->rows.empty());
  }
}

const std::vector<ScopeCase> kScopes = {
    // Streamed: a key read from a property of the matched node.
    {"streamed property key", "MATCH (f:Function) WITH f.name AS name, count(*) AS c RETURN *", {"name", "c"}},
    {"streamed key then cut", "MATCH (f:Function) WITH f.name AS name, count(*) AS c ORDER BY c DESC, name LIMIT 2 RETURN *",
     {"name", "c"}},
    {"streamed after a hop", "MATCH (f:Function)<-[:CALLS]-(g) WITH f.name AS name, count(g) AS c RETURN *", {"name", "c"}},
    // Materialised: a computed key.
    {"materialised computed key", "MATCH (f:Function)<-[:CALLS]-(g) WITH f.name + '' AS name, count(g) AS c RETURN *", {"name", "c"}},
    // A node projected under its own name stays bound.
    {"node projected", "MATCH (f:Function) WITH f, count(*) AS c RETURN *", {"f", "c"}},
};

INSTANTIATE_TEST_SUITE_P(Withs, StreamedWithScope, ::testing::ValuesIn(kScopes),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

// After a MATCH of one node, whose rows bind that node alone, an aggregation streams its groups for keys of
// any expression, items computing over aggregates and a WHERE or HAVING over its columns. Each statement gives
// the rows of the materialised road (which a work budget takes: the streamed MATCH counts no work).
struct StreamedCase {
  std::string label;
  std::string text;
  bool ordered = true;
};

void PrintTo(const StreamedCase& c, std::ostream* out) { *out << c.text; }

class StreamedAfterANodeMatch : public SharedCodeGraphTest<StreamedCase> {};

TEST_P(StreamedAfterANodeMatch, GivesTheRowsOfTheMaterialisedRoad) {
  const StreamedCase& c = GetParam();
  for (const DirGraph* graph : {static_cast<const DirGraph*>(graph_.get()), &disk_graph()}) {
    const Plan plan = planned(*graph, c.text, Fusions::On);
    ASSERT_TRUE(std::any_of(plan.steps.begin(), plan.steps.end(),
                            [](const PlanStep& step) { return step.streaming_aggregate != nullptr; }))
        << render_steps(plan.steps);
    const PlanRun want = run_plan_rows(*graph, plan, kNoParams, std::uint64_t{1} << 40);
    EXPECT_FALSE(want.rows.empty()) << want.error;
    expect_same_rows(want, run_plan_rows(*graph, plan, kNoParams), c.ordered);
  }
}

const std::vector<StreamedCase> kStreamed = {
    {"with where over a computed key", "MATCH (n) WITH labels(n)[0] AS l, count(n) AS c WHERE c > 1 RETURN l, c", false},
    {"with where over a computed item", "MATCH (f:Function) WITH f.lines % 2 AS odd, count(*) + 1 AS c WHERE c > 2 RETURN odd, c", false},
    {"with where then cut", "MATCH (n) WHERE n.name <> 'x' WITH labels(n)[0] AS l, count(*) AS c WHERE c > 0 ORDER BY c DESC, l LIMIT 2 RETURN l, c"},
    {"with over a property key and a where", "MATCH (f:Function) WITH f.name AS name, sum(f.lines) * 2 AS s WHERE s > 2 RETURN name, s ORDER BY name"},
    {"return computing over aggregates after an id match", "MATCH (f {id: 'fn:main'}) RETURN labels(f)[0] AS l, count(*) + 1 AS c"},
    {"return having after an id match", "MATCH (f:Function {id: 'fn:main'}) RETURN f.name AS name, count(*) AS c HAVING c > 0"},
};

INSTANTIATE_TEST_SUITE_P(Statements, StreamedAfterANodeMatch, ::testing::ValuesIn(kStreamed),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
