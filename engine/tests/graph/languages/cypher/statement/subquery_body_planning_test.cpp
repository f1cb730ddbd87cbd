#include <gtest/gtest.h>

#include <set>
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

// The first step that keeps a CALL { } clause, and the steps the planner made of its body (none where it left it).
const PlanStep& first_call(const Plan& plan) {
  for (const PlanStep& step : plan.steps)
    if (step.kept_call_subquery()) return step;
  throw std::runtime_error("the statement holds no CALL { } clause");
}

const std::vector<PlanStep>* body_of(const PlanStep& call) { return planned_body(call.planned_bodies.get(), 0); }

bool any_fused(const std::vector<PlanStep>& steps) {
  for (const PlanStep& step : steps)
    if (step.is_fused()) return true;
  return false;
}

struct SubqueryBodyCase {
  std::string label;
  std::string text;
  bool correlated = false;
};

void PrintTo(const SubqueryBodyCase& c, std::ostream* out) { *out << c.text; }

class SubqueryBodyPlans : public ::testing::TestWithParam<SubqueryBodyCase> {};

TEST_P(SubqueryBodyPlans, FuseOnlyWhatTheIncomingRowCannotChange) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const SubqueryBodyCase& c = GetParam();
  const Plan fused = planned(graph, c.text, Fusions::On);
  const std::vector<PlanStep>* body = body_of(first_call(fused));
  ASSERT_NE(body, nullptr);
  // A copy of the plan shares the planned body rather than dropping it.
  const Plan copy = fused;
  EXPECT_EQ(body_of(first_call(copy)), body);
  // Every body here fuses into a count or aggregate when nothing holds it back.
  EXPECT_EQ(any_fused(*body), !c.correlated) << render_steps(*body);
  const Plan plain = planned(graph, c.text, Fusions::Off);
  ASSERT_NE(body_of(first_call(plain)), nullptr);
  EXPECT_FALSE(any_fused(*body_of(first_call(plain))));
  const PlanRun want = run_plan_rows(graph, plain, kNoParams);
  ASSERT_EQ(want.error, "");
  ASSERT_FALSE(want.rows.empty());
  expect_same_rows(want, run_plan_rows(graph, fused, kNoParams), false);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SubqueryBodyPlans,
    ::testing::Values(
        SubqueryBodyCase{"legacy import matched in the body",
                 "MATCH (a:Function) CALL { WITH a MATCH (a)-[:CALLS]->(b) RETURN count(b) AS c } RETURN a.id, c", true},
        SubqueryBodyCase{"named import matched in the body",
                 "MATCH (a:Function) CALL (a) { MATCH (a)-[:CALLS]->(b) RETURN count(b) AS c } RETURN a.id, c", true},
        SubqueryBodyCase{"named import compared by an inline property",
                 "MATCH (x:Function) CALL (x) { MATCH (n:Function {name: x.name}) RETURN count(n) AS c } "
                 "RETURN x.id, c",
                 true},
        SubqueryBodyCase{"every name imported, one matched",
                 "MATCH (x:Function) CALL (*) { MATCH (x)<-[:DEFINES]-(f) RETURN count(f) AS c } RETURN x.id, c", true},
        SubqueryBodyCase{"imported through a set-operation arm",
                 "MATCH (x:Function) CALL (x) { MATCH (n:Class) RETURN count(n) AS c UNION "
                 "MATCH (x)-[:CALLS]->(n) RETURN count(n) AS c } RETURN x.id, c",
                 true},
        // Beyond the patterns: a chain count fused over the whole graph, and a condition that reads the import.
        SubqueryBodyCase{"named import at the head of a counted chain",
                 "MATCH (a:Function) CALL (a) { MATCH (a)-[:CALLS]->()-[:CALLS]->(c) RETURN count(*) AS n } "
                 "RETURN a.id, n",
                 true},
        SubqueryBodyCase{"named import read by a condition",
                 "MATCH (x:Function) CALL (x) { MATCH (n:Function) WHERE n.lines > x.lines RETURN count(n) AS c } "
                 "RETURN x.id, c",
                 true},
        SubqueryBodyCase{"nothing imported", "CALL () { MATCH (n) RETURN count(n) AS c } RETURN c", false},
        SubqueryBodyCase{"an import the body does not match",
                 "MATCH (x:Function) CALL (x) { MATCH (n:Function) RETURN count(n) AS c } RETURN x.id, c", false},
        SubqueryBodyCase{"every name imported, none matched",
                 "MATCH (x:Class) CALL (*) { MATCH (f:File) RETURN count(f) AS c } RETURN x.id, c", false}),
    [](const auto& info) { return case_name(info.param.label); });

// Bodies within bodies are planned too: a body that imports nothing is fused inside a body that does not join
// against its imports; inside one that does (here by handing `x` to a nested body), the switches of the outer
// body hold in every body within it.
std::vector<const PlanStep*> nested_calls(const PlanStep& outer) {
  std::vector<const PlanStep*> inner;
  for (const PlanStep& step : *body_of(outer))
    if (step.kept_call_subquery()) inner.push_back(&step);
  return inner;
}

TEST(SubqueryBodyPlans, NestedBodiesArePlannedWithinTheirEnclosingBody) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const std::string free_text =
      "MATCH (x:Function) CALL (x) { CALL () { MATCH (n:Class) RETURN count(n) AS k } RETURN k } RETURN x.id, k";
  const std::string joined_text =
      "MATCH (x:Function) CALL (x) { CALL () { MATCH (n:Class) RETURN count(n) AS k } "
      "CALL (x) { MATCH (x)-[:CALLS]->(m) RETURN count(m) AS c } RETURN k, c } RETURN x.id, k, c";
  const Plan free = planned(graph, free_text, Fusions::On);
  ASSERT_NE(body_of(first_call(free)), nullptr);
  const auto free_inner = nested_calls(first_call(free));
  ASSERT_EQ(free_inner.size(), 1u);
  ASSERT_NE(body_of(*free_inner[0]), nullptr);
  EXPECT_TRUE(any_fused(*body_of(*free_inner[0]))) << render_steps(*body_of(*free_inner[0]));
  const Plan joined = planned(graph, joined_text, Fusions::On);
  ASSERT_NE(body_of(first_call(joined)), nullptr);
  const auto joined_inner = nested_calls(first_call(joined));
  ASSERT_EQ(joined_inner.size(), 2u);
  for (const PlanStep* inner : joined_inner) {
    ASSERT_NE(body_of(*inner), nullptr);
    EXPECT_FALSE(any_fused(*body_of(*inner))) << render_steps(*body_of(*inner));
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
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const std::string text = "CALL () { MATCH (n) RETURN count(n) AS c } RETURN c";
  planner::StatementOptions options;
  options.params = &kNoParams;
  options.skip_passes = kFusionPasses;
  auto plan = planner::plan_statement(graph, text, options, false, std::nullopt);
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  const std::vector<PlanStep>* body = body_of(first_call(*plan->plan));
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(any_fused(*body)) << render_steps(*body);
}

// The arms of a set operation are planned as statements of their own: the clauses before the first UNION and
// each arm after it get every pass, under the switched-off passes of the statement they belong to, and the rows
// are those of the arms run as written.
// The planned steps of each arm after the first, in the order of the chain; none for an arm the planner left.
std::vector<const std::vector<PlanStep>*> arms_of(const Plan& plan) {
  std::vector<const std::vector<PlanStep>*> arms;
  for (const PlanStep& step : plan.steps) {
    std::size_t index = 0;
    for (const UnionClause* arm = step.as<UnionClause>(); arm != nullptr; arm = next_set_operation(*arm))
      arms.push_back(planned_body(step.planned_bodies.get(), index++));
  }
  return arms;
}

Plan plan_with_passes_off(const DirGraph& graph, const std::string& text, std::set<std::string> skipped) {
  planner::StatementOptions options;
  options.params = &kNoParams;
  options.skip_passes = std::move(skipped);
  auto plan = planner::plan_statement(graph, text, options, false, std::nullopt);
  if (!plan) throw std::runtime_error(plan.error().message());
  return *plan->plan;
}

// Three arms, each a count the graph keeps: every arm, the first among them, is fused.
const std::string kThreeCounts =
    "MATCH (n:Function) RETURN count(n) AS c UNION ALL MATCH (n:File) RETURN count(n) AS c "
    "UNION ALL MATCH (n:Class) RETURN count(n) AS c";

TEST(SetOperationArms, EveryArmIsPlannedAsAStatement) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const Plan plan = planned(graph, kThreeCounts, Fusions::On);
  EXPECT_TRUE(any_fused(plan.steps)) << render_steps(plan.steps);
  const auto arms = arms_of(plan);
  ASSERT_EQ(arms.size(), 2u);
  for (const std::vector<PlanStep>* arm : arms) {
    ASSERT_NE(arm, nullptr);
    EXPECT_TRUE(any_fused(*arm)) << render_steps(*arm);
  }
  const PlanRun got = run_plan_rows(graph, plan, kNoParams);
  EXPECT_EQ(got.rows, (std::vector<std::string>{"Int64(9)", "Int64(2)", "Int64(2)"}));
  expect_same_rows(run_plan_rows(graph, planned(graph, kThreeCounts, Fusions::Off), kNoParams), got, true);
}

// A pass the statement switches off is off in every arm; with the first pass off, the arms run as written.
TEST(SetOperationArms, TheStatementsSwitchedOffPassesHoldInTheArms) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const Plan skipped =
      plan_with_passes_off(graph, kThreeCounts, {"fuse_count_short_circuits", "fuse_node_scan_aggregate"});
  EXPECT_FALSE(any_fused(skipped.steps)) << render_steps(skipped.steps);
  for (const std::vector<PlanStep>* arm : arms_of(skipped)) {
    ASSERT_NE(arm, nullptr);
    EXPECT_FALSE(any_fused(*arm)) << render_steps(*arm);
  }
  const Plan unplanned = plan_with_passes_off(graph, kThreeCounts, {"optimize_nested_queries"});
  const auto unplanned_arms = arms_of(unplanned);
  ASSERT_EQ(unplanned_arms.size(), 2u);
  for (const std::vector<PlanStep>* arm : unplanned_arms) EXPECT_EQ(arm, nullptr);
  const PlanRun want = run_plan_rows(graph, planned(graph, kThreeCounts, Fusions::Off), kNoParams);
  expect_same_rows(want, run_plan_rows(graph, skipped, kNoParams), true);
  expect_same_rows(want, run_plan_rows(graph, unplanned, kNoParams), true);
}

// EXPLAIN records the first pass when only an arm after the first changed, and the first arm's own passes.
TEST(SetOperationArms, ExplainTagsThePassesOfTheArms) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const auto tags = [&](const std::string& text) {
    const auto result = execute_read(graph, "EXPLAIN " + text, ExecuteOptions{});
    if (!result) throw std::runtime_error(result.error().message());
    std::vector<std::string> out;
    for (const auto& row : result->rows)
      if (row[1].as_string().starts_with("OptimizerPass ")) out.push_back(row[1].as_string().substr(14));
    return out;
  };
  EXPECT_EQ(tags("RETURN 1 AS c UNION MATCH (n:File) RETURN count(*) AS c"),
            std::vector<std::string>{"optimize_nested_queries"});
  EXPECT_EQ(tags("MATCH (n:File) RETURN count(*) AS c UNION RETURN 1 AS c"),
            std::vector<std::string>{"fuse_count_short_circuits"});
  EXPECT_EQ(tags("RETURN 1 AS c UNION RETURN 2 AS c"), std::vector<std::string>{});
}

// Arms whose columns differ are refused with the columns as written whether fusions are on or not: no fusion of
// the first arm's RETURN leaves its columns unknown to the refusal.
struct RefusedArmsCase {
  std::string label;
  std::string text;
  std::string message;
};

void PrintTo(const RefusedArmsCase& c, std::ostream* out) { *out << c.text; }

class RefusedSetOperations : public ::testing::TestWithParam<RefusedArmsCase> {};

TEST_P(RefusedSetOperations, FailWithTheTextOfTheArmsAsWritten) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  for (const bool fusions_off : {false, true}) {
    ExecuteOptions options;
    options.fusions_off = fusions_off;
    EXPECT_EQ(failure_message(graph, GetParam().text, options), GetParam().message) << "fusions off: " << fusions_off;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, RefusedSetOperations,
    ::testing::Values(
        RefusedArmsCase{"columns in another order",
                    "MATCH (n:Function) RETURN count(n) AS c, 1 AS d UNION MATCH (n:File) RETURN 1 AS d, count(n) AS c",
                    "Cypher execution error: All sub queries in a UNION must have the same return column names "
                    "(left side [\"c\", \"d\"] != right side [\"d\", \"c\"])."},
        RefusedArmsCase{"a third arm with other names",
                    "MATCH (n:Function) RETURN count(n) AS c UNION ALL MATCH (n:File) RETURN count(n) AS c "
                    "UNION ALL MATCH (f:Function) RETURN f.id AS id ORDER BY id LIMIT 1",
                    "Cypher execution error: All sub queries in a UNION must have the same return column names "
                    "(left side [\"c\"] != right side [\"id\"])."}),
    [](const auto& info) { return cypher::testing::case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
