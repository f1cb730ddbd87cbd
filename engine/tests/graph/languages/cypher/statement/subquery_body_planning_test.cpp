#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/planner/nested_queries.hpp"
#include "graph/languages/cypher/planner/planning.hpp"

// CALL { } bodies are planned as statements of their own. A body that joins against the names it imports keeps
// its count and aggregate clauses, whose fused operators would answer without the incoming row; any other body
// is fused like a statement; and whichever plan a body gets, the rows are those of the clause-by-clause run.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

const CallSubqueryClause& first_call(const Plan& plan) {
  for (const PlanStep& step : plan.steps)
    if (const auto* call = step.as<CallSubqueryClause>()) return *call;
  throw std::runtime_error("the statement holds no CALL { } clause");
}

bool any_fused(const std::vector<PlanStep>& steps) {
  for (const PlanStep& step : steps)
    if (step.is_fused()) return true;
  return false;
}

struct BodyCase {
  std::string label;
  std::string text;
  bool correlated = false;
};

void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.text; }

class SubqueryBodyPlans : public ::testing::TestWithParam<BodyCase> {};

TEST_P(SubqueryBodyPlans, FuseOnlyWhatTheIncomingRowCannotChange) {
  const DirGraph graph = build_code_graph();
  const BodyCase& c = GetParam();
  const Plan fused = planned(graph, c.text, Fusions::On);
  const CallSubqueryClause& call = first_call(fused);
  ASSERT_NE(call.planned, nullptr);
  // Every body here fuses into a count or aggregate when nothing holds it back.
  EXPECT_EQ(any_fused(call.planned->steps), !c.correlated) << render_steps(call.planned->steps);
  const Plan plain = planned(graph, c.text, Fusions::Off);
  ASSERT_NE(first_call(plain).planned, nullptr);
  EXPECT_FALSE(any_fused(first_call(plain).planned->steps));
  const PlanRun want = run_plan_rows(graph, plain, kNoParams);
  ASSERT_EQ(want.error, "");
  ASSERT_FALSE(want.rows.empty());
  expect_same_rows(want, run_plan_rows(graph, fused, kNoParams), false);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SubqueryBodyPlans,
    ::testing::Values(
        BodyCase{"legacy import matched in the body",
                 "MATCH (a:Function) CALL { WITH a MATCH (a)-[:CALLS]->(b) RETURN count(b) AS c } RETURN a.id, c", true},
        BodyCase{"named import matched in the body",
                 "MATCH (a:Function) CALL (a) { MATCH (a)-[:CALLS]->(b) RETURN count(b) AS c } RETURN a.id, c", true},
        BodyCase{"named import compared by an inline property",
                 "MATCH (x:Function) CALL (x) { MATCH (n:Function {name: x.name}) RETURN count(n) AS c } "
                 "RETURN x.id, c",
                 true},
        BodyCase{"every name imported, one matched",
                 "MATCH (x:Function) CALL (*) { MATCH (x)<-[:DEFINES]-(f) RETURN count(f) AS c } RETURN x.id, c", true},
        BodyCase{"imported through a set-operation arm",
                 "MATCH (x:Function) CALL (x) { MATCH (n:Class) RETURN count(n) AS c UNION "
                 "MATCH (x)-[:CALLS]->(n) RETURN count(n) AS c } RETURN x.id, c",
                 true},
        // Beyond the patterns: a chain count fused over the whole graph, and a condition that reads the import.
        BodyCase{"named import at the head of a counted chain",
                 "MATCH (a:Function) CALL (a) { MATCH (a)-[:CALLS]->()-[:CALLS]->(c) RETURN count(*) AS n } "
                 "RETURN a.id, n",
                 true},
        BodyCase{"named import read by a condition",
                 "MATCH (x:Function) CALL (x) { MATCH (n:Function) WHERE n.lines > x.lines RETURN count(n) AS c } "
                 "RETURN x.id, c",
                 true},
        BodyCase{"nothing imported", "CALL () { MATCH (n) RETURN count(n) AS c } RETURN c", false},
        BodyCase{"an import the body does not match",
                 "MATCH (x:Function) CALL (x) { MATCH (n:Function) RETURN count(n) AS c } RETURN x.id, c", false},
        BodyCase{"every name imported, none matched",
                 "MATCH (x:Class) CALL (*) { MATCH (f:File) RETURN count(f) AS c } RETURN x.id, c", false}),
    [](const auto& info) { return case_name(info.param.label); });

// Bodies within bodies are planned too: a body that imports nothing is fused inside a body that does not join
// against its imports; inside one that does (here by handing `x` to a nested body), the switches of the outer
// body hold in every body within it.
std::vector<const CallSubqueryClause*> nested_calls(const CallSubqueryClause& outer) {
  std::vector<const CallSubqueryClause*> inner;
  for (const PlanStep& step : outer.planned->steps)
    if (const auto* call = step.as<CallSubqueryClause>()) inner.push_back(call);
  return inner;
}

TEST(SubqueryBodyPlans, NestedBodiesArePlannedWithinTheirEnclosingBody) {
  const DirGraph graph = build_code_graph();
  const std::string free_text =
      "MATCH (x:Function) CALL (x) { CALL () { MATCH (n:Class) RETURN count(n) AS k } RETURN k } RETURN x.id, k";
  const std::string joined_text =
      "MATCH (x:Function) CALL (x) { CALL () { MATCH (n:Class) RETURN count(n) AS k } "
      "CALL (x) { MATCH (x)-[:CALLS]->(m) RETURN count(m) AS c } RETURN k, c } RETURN x.id, k, c";
  const Plan free = planned(graph, free_text, Fusions::On);
  ASSERT_NE(first_call(free).planned, nullptr);
  const auto free_inner = nested_calls(first_call(free));
  ASSERT_EQ(free_inner.size(), 1u);
  ASSERT_NE(free_inner[0]->planned, nullptr);
  EXPECT_TRUE(any_fused(free_inner[0]->planned->steps)) << render_steps(free_inner[0]->planned->steps);
  const Plan joined = planned(graph, joined_text, Fusions::On);
  ASSERT_NE(first_call(joined).planned, nullptr);
  const auto joined_inner = nested_calls(first_call(joined));
  ASSERT_EQ(joined_inner.size(), 2u);
  for (const CallSubqueryClause* inner : joined_inner) {
    ASSERT_NE(inner->planned, nullptr);
    EXPECT_FALSE(any_fused(inner->planned->steps)) << render_steps(inner->planned->steps);
  }
  for (const std::string& text : {free_text, joined_text}) {
    SCOPED_TRACE(text);
    const PlanRun want = run_plan_rows(graph, planned(graph, text, Fusions::Off), kNoParams);
    ASSERT_FALSE(want.rows.empty());
    expect_same_rows(want, run_plan_rows(graph, planned(graph, text, Fusions::On), kNoParams), false);
  }
}

// A pass switched off for the statement is off in its bodies.
TEST(SubqueryBodyPlans, APassSwitchedOffStaysOffInTheBodies) {
  const DirGraph graph = build_code_graph();
  const std::string text = "CALL () { MATCH (n) RETURN count(n) AS c } RETURN c";
  planner::StatementOptions options;
  options.params = &kNoParams;
  options.skip_passes = kFusionPasses;
  auto plan = planner::plan_statement(graph, text, options, false, std::nullopt);
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  const CallSubqueryClause& call = first_call(*plan->plan);
  ASSERT_NE(call.planned, nullptr);
  EXPECT_FALSE(any_fused(call.planned->steps)) << render_steps(call.planned->steps);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
