#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "executor_test_support.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"

// Long evaluations inside one expression honour the statement's deadline and its bound on materialised
// bytes: loops of list comprehensions, quantifiers, reduce and list literals read the clock as their work
// accumulates, and strings and lists stop growing at the bound.
namespace tessel::graph::languages::cypher::executor::expression {
namespace {

using testing::expr_of;
using testing::shown;

using cypher::testing::number_list;

struct LimitCase {
  std::string label;
  std::string text;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.label; }

std::string limit_case_label(const ::testing::TestParamInfo<LimitCase>& info) {
  return testing::case_name(info.param.label);
}

// Expressions whose loops run long enough (by item count or by the size of what each item builds) that a
// deadline must be read inside them, though each is evaluated for a single row.
const std::vector<LimitCase> kLongEvaluations = {
    {"reduce over many items", "reduce(acc = 0, x IN " + number_list(5000) + " | acc + x)"},
    {"list comprehension", "[x IN " + number_list(5000) + " | x * 2]"},
    {"filtered list comprehension", "[x IN " + number_list(5000) + " WHERE x > 0]"},
    {"quantifier", "all(x IN " + number_list(5000) + " WHERE x > 0)"},
    {"list literal", number_list(5000)},
    {"reduce doubling a string over few items", "reduce(s = 'ab', x IN " + number_list(20) + " | s + s)"},
    {"reduce doubling a list over few items", "reduce(l = [1], x IN " + number_list(14) + " | l + l)"},
    {"nested comprehensions of few items", "[x IN " + number_list(100) + " | [y IN " + number_list(100) + " | y]]"},
    // No loop here reaches a reading on its own units: each is short and builds only integers.
    {"reduce three deep over few items", "reduce(a = 0, x IN " + number_list(40) + " | a + reduce(b = 0, y IN " +
                                             number_list(40) + " | b + reduce(c = 0, z IN " + number_list(40) +
                                             " | c + z)))"},
};

class DeadlineInsideEvaluation : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DeadlineInsideEvaluation, PassedDeadlineStopsTheEvaluation) {
  const Expression e = expr_of(GetParam().text);
  CypherExecutor unbounded;
  ASSERT_TRUE(evaluate_expression(unbounded, e, ResultRow{}).has_value()) << "runs to its end without a deadline";

  CypherExecutor ex;
  ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  EXPECT_EQ(shown(evaluate_expression(ex, e, ResultRow{})), "error: " + std::string(kQueryTimedOutText));
}

INSTANTIATE_TEST_SUITE_P(Loops, DeadlineInsideEvaluation, ::testing::ValuesIn(kLongEvaluations), limit_case_label);

TEST(DeadlineInsideEvaluation, ShortLoopsReadNoClock) {
  // Small values over few items reach no reading by themselves: a per-row expression reads the clock only once
  // the units of many rows have gathered.
  CypherExecutor ex;
  ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  EXPECT_EQ(shown(evaluate_expression(ex, expr_of("reduce(acc = 0, x IN [1, 2, 3] | acc + x)"), ResultRow{})),
            "Int64(6)");
}

struct BoundCase {
  std::string label;
  std::string text;
  std::string operation;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.label; }

std::string bound_label(const ::testing::TestParamInfo<BoundCase>& info) { return testing::case_name(info.param.label); }

std::string bound_text(std::string_view operation) {
  return "error: Query held more than 65536 bytes of intermediate results while executing " + std::string(operation) +
         ", the memory ceiling of each row set, list or string a statement builds. Narrow the query: add a LIMIT "
         "clause, anchor the pattern on fewer start nodes, bound variable-length relationships (e.g. [*1..3]) or "
         "aggregate before expanding further"
         ", or raise the ceiling with --max-intermediate-bytes BYTES.";
}

const std::vector<BoundCase> kGrowingValues = {
    {"string doubled by reduce", "reduce(s = 'abcdefghijklmnopqrstuvwxyz', x IN " + number_list(40) + " | s + s)",
     "string or list concatenation"},
    {"list doubled by reduce", "reduce(l = [1], x IN " + number_list(40) + " | l + l)", "string or list concatenation"},
    {"string built by concatenation", "reduce(s = '', x IN " + number_list(70) + " | s + '" + std::string(1000, 'x') + "')",
     "string or list concatenation"},
    {"nested comprehensions", "[x IN " + number_list(100) + " | [y IN " + number_list(100) + " | y]]",
     "list comprehension"},
    {"list literal of lists", "[" + number_list(1000) + ", " + number_list(1000) + ", " + number_list(1000) + "]",
     "list literal"},
};

class MaterialisedBytesInsideEvaluation : public ::testing::TestWithParam<BoundCase> {};

TEST_P(MaterialisedBytesInsideEvaluation, GrowthStopsAtTheBound) {
  const BoundCase& c = GetParam();
  const Expression e = expr_of(c.text);
  CypherExecutor ex;
  ex.budget.max_materialised_bytes = 65536;
  EXPECT_EQ(shown(evaluate_expression(ex, e, ResultRow{})), bound_text(c.operation));
}

INSTANTIATE_TEST_SUITE_P(Values, MaterialisedBytesInsideEvaluation, ::testing::ValuesIn(kGrowingValues), bound_label);

TEST(MaterialisedBytesInsideEvaluation, ValuesBelowTheBoundPass) {
  CypherExecutor ex;
  ex.budget.max_materialised_bytes = 65536;
  EXPECT_EQ(shown(evaluate_expression(ex, expr_of("reduce(s = 'ab', x IN [1, 2, 3] | s + s)"), ResultRow{})),
            "String(\"abababababababab\")");
  EXPECT_TRUE(evaluate_expression(ex, expr_of(number_list(500)), ResultRow{}).has_value());
}

TEST(MaterialisedBytesEstimate, CountsNestedValuesWithoutRecursion) {
  // A list nested a million levels deep is walked with an explicit stack; its estimate holds every level.
  Value nested = Value::list({});
  for (int i = 0; i < 1'000'000; ++i) {
    Value::List wrapper;
    wrapper.push_back(std::move(nested));
    nested = Value::list(std::move(wrapper));
  }
  EXPECT_GE(estimated_value_bytes(nested), 1'000'000 * sizeof(Value));
  // Taken apart level by level: destroying it whole would recurse once per level.
  while (nested.is(ValueKind::List) && !nested.as_list().empty()) {
    Value inner = std::move(nested.as_list().front());
    nested = std::move(inner);
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::expression
