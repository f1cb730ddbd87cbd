/*
 * Checks the helpers that executor operators share: the periodic reading of the deadline and
 * cancel flag, work and row budgets, the copying of row bindings, column renaming, and the reading
 * of procedure options and YIELD aliases. Each test builds its own small inputs and calls the
 * helpers directly, with no graph and mostly no parsed statement. Error texts are compared whole,
 * so a change of wording in the executor has to be repeated here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "executor_test_support.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"

namespace tessel::graph::languages::cypher::executor {
namespace {

using ::testing::ElementsAre;

TEST(DeadlineCheck, TestsOnlyEvery4096thStepStartingWithTheFirst) {
  CypherExecutor ex;
  ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  // The deadline already passed a second ago, so the step number alone decides whether a call
  // fails: 0 and 8192 (2 * 4096) read the clock, 1 and 4095 return before it.
  EXPECT_EQ(check_deadline_periodic(ex, 0).error(), std::string(kQueryTimedOutText));
  EXPECT_TRUE(check_deadline_periodic(ex, 1));
  EXPECT_TRUE(check_deadline_periodic(ex, 4095));
  EXPECT_FALSE(check_deadline_periodic(ex, 8192));
}

TEST(DeadlineCheck, ATimeoutIsReportedBeforeACancellation) {
  auto flag = std::make_shared<std::atomic<std::uint8_t>>(1);
  CypherExecutor ex;
  ex.deadline.cancel_flag = flag;
  EXPECT_EQ(check_deadline_periodic(ex, 0).error(), "Query cancelled");
  // Both reasons to stop now hold at once, and the message shows which one is tested first.
  ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  EXPECT_EQ(check_deadline_periodic(ex, 0).error(), std::string(kQueryTimedOutText));
  EXPECT_EQ(kQueryTimedOutText,
            "Query timed out. Hints: anchor the query with MATCH (n {id: ...}) or a pattern property matching an "
            "indexed column (e.g. MATCH (n {label: 'X'})). To allow a longer run, raise this call's deadline \u2014 "
            "timeout_ms=N in the MCP cypher_query tool (0 means no deadline) or --timeout SECONDS on the command "
            "line.");
  // Success needs both conditions gone: the flag back at zero and a deadline still ahead, on a
  // step that does read them.
  flag->store(0);
  ex.deadline.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
  EXPECT_TRUE(check_deadline_periodic(ex, 0));
}

TEST(WorkBudget, TheSafetyCeilingAppliesWithoutABudget) {
  WorkBudget budget;
  // The budget adds up across calls and its ceiling is inclusive: exactly 10,000,000 items pass,
  // and the single item charged next makes 10,000,001 and fails.
  EXPECT_TRUE(charge_work_units(budget, 10'000'000, "collect()"));
  EXPECT_EQ(charge_work_units(budget, 1, "collect()").error(),
            "Query materialized 10000001 items while executing collect(), exceeding the safety ceiling of 10000000 "
            "items that applies when no max_work_units is set. Add a LIMIT clause, or set an explicit max_work_units "
            "(per query: max_work_units=\u2026; per graph or session: set_default_max_work_units(\u2026)) to choose "
            "your own ceiling.");
  // Adding 1 to the largest 64-bit count would wrap to 0 and slip under a limit, so the overflow
  // has an error of its own.
  EXPECT_EQ(check_row_budget(budget, std::numeric_limits<std::uint64_t>::max(), 1, "rows", "x").error(),
            "Query row count overflow while executing x");
}

TEST(RowHelpers, CopyRowBindingsReplacesAndSkipsUnboundNames) {
  ResultRow source;
  source.bind_node("n", 5);
  source.bind_edge("r", EdgeBinding{std::nullopt, 1, 2, 9});
  source.bind_value("v", Value::int64(1));
  ResultRow destination;
  destination.bind_node("n", 1);
  copy_row_bindings({"n", "r", "v", "absent"}, source, destination);
  EXPECT_EQ(destination.node("n"), 5u);
  ASSERT_NE(destination.edge("r"), nullptr);
  EXPECT_EQ(destination.edge("r")->edge, 9u);
  EXPECT_EQ(destination.value("v"), nullptr);  // projected values are not bindings
  EXPECT_EQ(destination.node_bindings.size(), 1u);
}

TEST(RowHelpers, RenameColumnsAppliesPairsInOrderUnlessTheNewNameExists) {
  std::vector<std::string> one = {"a"};
  // Each pair sees the result of the one before: a becomes b, then b becomes c.
  rename_columns({{"a", "b"}, {"b", "c"}}, one);
  EXPECT_THAT(one, ElementsAre("c"));
  std::vector<std::string> two = {"a", "b"};
  // Renaming a here would give two columns called b, so the pair is skipped.
  rename_columns({{"a", "b"}}, two);
  EXPECT_THAT(two, ElementsAre("a", "b"));
}

TEST(ProcedureParams, ReadTypedOptionsWithTheirFallbacks) {
  ProcedureParams p;
  p.emplace("two", Value::int64(2));
  p.emplace("text", Value::string("2"));
  p.emplace("frac", Value::float64(2.9));
  p.emplace("negative", Value::float64(-3.5));
  p.emplace("huge", Value::float64(1e300));
  p.emplace("negative_int", Value::int64(-4));
  EXPECT_EQ(procedure_param_f64(p, "two", 0.5), 2.0);
  // Text is not parsed as a number: the string "2" yields the fallback.
  EXPECT_EQ(procedure_param_f64(p, "text", 0.5), 0.5);
  // Conversion to unsigned drops the fraction (2.9 gives 2), clamps negatives to 0 and saturates
  // at the top of the range; the fallback 7 serves the absent key.
  EXPECT_EQ(procedure_param_u64(p, "frac", 7), 2u);
  EXPECT_EQ(procedure_param_u64(p, "negative", 7), 0u);
  EXPECT_EQ(procedure_param_u64(p, "huge", 7), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(procedure_param_u64(p, "negative_int", 7), 0u);
  EXPECT_EQ(procedure_param_u64(p, "missing", 7), 7u);
  EXPECT_EQ(procedure_param_string(p, "text"), "2");
  EXPECT_EQ(procedure_param_string(p, "two"), std::nullopt);
}

TEST(ProcedureParams, ConnectionTypesFromTextListsAndLists) {
  ProcedureParams p;
  p.emplace("connection_types", Value::string("CALLS"));
  EXPECT_THAT(*procedure_param_connection_types(p), ElementsAre("CALLS"));
  // Text in list form is split into its quoted items, with either quote style; the bare 1 is
  // dropped.
  p["connection_types"] = Value::string("['CALLS', \"USES\", 1]");
  EXPECT_THAT(*procedure_param_connection_types(p), ElementsAre("CALLS", "USES"));
  // An empty list reads as no option given, not as a filter that admits no type.
  p["connection_types"] = Value::list({});
  EXPECT_EQ(procedure_param_connection_types(p), std::nullopt);
  p["connection_types"] = Value::list({Value::int64(1), Value::string("X")});
  EXPECT_THAT(*procedure_param_connection_types(p), ElementsAre("X"));
}

TEST(YieldOutputName, IsTheAliasOfTheFirstMatchingItem) {
  const std::vector<YieldItem> items = {{"node", std::string("n")}, {"score", std::nullopt}};
  EXPECT_EQ(yield_output_name(items, "node"), "n");
  EXPECT_EQ(yield_output_name(items, "score"), "score");
  EXPECT_EQ(yield_output_name(items, "rank"), std::nullopt);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor
