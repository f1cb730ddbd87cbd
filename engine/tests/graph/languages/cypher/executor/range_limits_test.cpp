#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "executor_test_support.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/scalar_functions/library.hpp"

// range() builds large lists from small inputs: the statement's cancel flag and work counter reach it even when
// the statement driver has already let the statement start.
namespace tessel::graph::languages::cypher::executor::testing {
namespace {

CypherExecutor executor_with_library() {
  CypherExecutor ex;
  ex.functions = &scalar_functions::engine_scalar_functions();
  return ex;
}

TEST(RangeLimits, StopsOnTheCancelFlagBeforeBuilding) {
  CypherExecutor ex = executor_with_library();
  auto flag = std::make_shared<std::atomic<std::uint8_t>>(1);
  ex.deadline.cancel_flag = flag;
  EXPECT_EQ(shown(expression::evaluate_expression(ex, expr_of("range(1, 3)"), ResultRow{})),
            "error: " + std::string(kQueryCancelledText));
  flag->store(0);
  EXPECT_EQ(shown(expression::evaluate_expression(ex, expr_of("range(1, 3)"), ResultRow{})),
            "List([Int64(1), Int64(2), Int64(3)])");
}

TEST(RangeLimits, ChargesOneUnitPerElementIncludingEmptyRanges) {
  CypherExecutor ex = executor_with_library();
  ex.budget.max_work_units = 10;
  ASSERT_EQ(shown(expression::evaluate_expression(ex, expr_of("size(range(1, 6))"), ResultRow{})), "Int64(6)");
  ASSERT_EQ(shown(expression::evaluate_expression(ex, expr_of("range(5, 1)"), ResultRow{})), "List([])");
  EXPECT_EQ(ex.budget.used->load(), 6u);
  // Six used: five more pass the budget of ten.
  const std::string refused = shown(expression::evaluate_expression(ex, expr_of("range(1, 5)"), ResultRow{}));
  EXPECT_TRUE(refused.starts_with("error: Query produced 11 items while executing range()")) << refused;
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::testing
