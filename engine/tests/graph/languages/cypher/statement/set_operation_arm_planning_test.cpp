#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/planner/planning.hpp"

// The arms of a set operation are planned as statements of their own: the clauses before the first UNION and
// each arm after it get every pass, under the switched-off passes of the statement they belong to, and the rows
// are those of the arms run as written.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

std::vector<const UnionClause*> arms_of(const Plan& plan) {
  std::vector<const UnionClause*> arms;
  for (const PlanStep& step : plan.steps)
    for (const UnionClause* arm = step.as<UnionClause>(); arm != nullptr; arm = next_set_operation(*arm))
      arms.push_back(arm);
  return arms;
}

bool any_fused(const std::vector<PlanStep>& steps) {
  for (const PlanStep& step : steps)
    if (step.is_fused()) return true;
  return false;
}

Plan plan_skipping(const DirGraph& graph, const std::string& text, std::set<std::string> skipped) {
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
  const DirGraph graph = build_code_graph();
  const Plan plan = planned(graph, kThreeCounts, Fusions::On);
  EXPECT_TRUE(any_fused(plan.steps)) << render_steps(plan.steps);
  const auto arms = arms_of(plan);
  ASSERT_EQ(arms.size(), 2u);
  for (const UnionClause* arm : arms) {
    ASSERT_NE(arm->planned, nullptr);
    EXPECT_TRUE(any_fused(arm->planned->steps)) << render_steps(arm->planned->steps);
  }
  const PlanRun got = run_plan_rows(graph, plan, kNoParams);
  EXPECT_EQ(got.rows, (std::vector<std::string>{"Int64(9)", "Int64(2)", "Int64(2)"}));
  expect_same_rows(run_plan_rows(graph, planned(graph, kThreeCounts, Fusions::Off), kNoParams), got, true);
}

// A pass the statement switches off is off in every arm; with the first pass off, the arms run as written.
TEST(SetOperationArms, TheStatementsSwitchedOffPassesHoldInTheArms) {
  const DirGraph graph = build_code_graph();
  const Plan skipped = plan_skipping(graph, kThreeCounts, {"fuse_count_short_circuits"});
  EXPECT_FALSE(any_fused(skipped.steps)) << render_steps(skipped.steps);
  for (const UnionClause* arm : arms_of(skipped)) {
    ASSERT_NE(arm->planned, nullptr);
    EXPECT_FALSE(any_fused(arm->planned->steps)) << render_steps(arm->planned->steps);
  }
  const Plan unplanned = plan_skipping(graph, kThreeCounts, {"optimize_nested_queries"});
  for (const UnionClause* arm : arms_of(unplanned)) EXPECT_EQ(arm->planned, nullptr);
  const PlanRun want = run_plan_rows(graph, planned(graph, kThreeCounts, Fusions::Off), kNoParams);
  expect_same_rows(want, run_plan_rows(graph, skipped, kNoParams), true);
  expect_same_rows(want, run_plan_rows(graph, unplanned, kNoParams), true);
}

// EXPLAIN records the first pass when only an arm after the first changed, and the first arm's own passes.
TEST(SetOperationArms, ExplainTagsThePassesOfTheArms) {
  const DirGraph graph = build_code_graph();
  const auto tags = [&](const std::string& text) {
    const auto result = execute_read(graph, "EXPLAIN " + text);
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

// Arms whose columns differ are refused with the same text whether the arms are fused or not, and whatever the
// first arm's RETURN became.
struct RefusedCase {
  std::string label;
  std::string text;
  std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.text; }

class RefusedSetOperations : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSetOperations, FailWithTheTextOfTheArmsAsWritten) {
  const DirGraph graph = build_code_graph();
  for (const bool fusions_off : {false, true}) {
    ExecuteOptions options;
    options.fusions_off = fusions_off;
    EXPECT_EQ(failure_message(graph, GetParam().text, options), GetParam().message) << "fusions off: " << fusions_off;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, RefusedSetOperations,
    ::testing::Values(
        RefusedCase{"columns in another order",
                    "MATCH (n:Function) RETURN count(n) AS c, 1 AS d UNION MATCH (n:File) RETURN 1 AS d, count(n) AS c",
                    "Cypher execution error: All sub queries in a UNION must have the same return column names "
                    "(left side ['c', 'd'] != right side ['d', 'c'])."},
        RefusedCase{"a third arm with other names",
                    "MATCH (n:Function) RETURN count(n) AS c UNION ALL MATCH (n:File) RETURN count(n) AS c "
                    "UNION ALL MATCH (f:Function) RETURN f.id AS id ORDER BY id LIMIT 1",
                    "Cypher execution error: All sub queries in a UNION must have the same return column names "
                    "(left side ['c'] != right side ['id'])."}),
    [](const auto& info) { return cypher::testing::case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
