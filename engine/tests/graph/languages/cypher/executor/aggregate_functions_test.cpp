/*
 * Runs aggregate expressions over small hand-made groups of rows and compares the outcome, value
 * or error, with its debug text. The table-driven cases parse an expression, bind one value per
 * row as x and pass pointers to the rows to compute_aggregate. An executor with a one-entry
 * function table lets them also cover aggregates nested inside ordinary functions, operators,
 * lists and maps. Separate tests at the end cover what the table cannot express: a call without
 * arguments, a work budget and a deadline that has passed.
 */
#include "graph/languages/cypher/executor/aggregation/aggregate_functions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "executor_test_support.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/functions.hpp"

namespace tessel::graph::languages::cypher::executor::aggregation {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// size() for the cases that pass an aggregate through an ordinary function.
EvalResult size_body(const expression::ScalarCall& call) {
  // The argument is evaluated here by the function itself, so an evaluation error has to be handed
  // on before the value is looked at. Anything that is not a list gives null instead of an error.
  auto v = expression::evaluate_expression(call.ex, call.args[0], call.row);
  if (!v) return v;
  if (v->is(ValueKind::List)) return Value::int64(static_cast<std::int64_t>(v->as_list().size()));
  return Value::null();
}
// The table is built in layers, functions into families into the table. All three live at
// namespace scope, so the plain pointer an executor gets to kTable stays valid for the whole run.
const expression::ScalarFunction kFunctions[] = {{"size", &size_body}};
const expression::ScalarFunctionFamily kFamilies[] = {kFunctions};
const expression::ScalarFunctionTable kTable{kFamilies};

// The name becomes part of the test's name and must be unique in the table. The expected text is
// either the debug form of a value, which shows its kind, or "error: " followed by the message.
struct AggregateCase {
  const char* name;
  const char* text;
  std::vector<Value> xs;  // one row per value, bound as x
  const char* expected;
};
void PrintTo(const AggregateCase& c, std::ostream* os) { *os << c.text; }

class ComputeAggregate : public ::testing::TestWithParam<AggregateCase> {};

TEST_P(ComputeAggregate, GivesTheGroupValue) {
  CypherExecutor ex;
  ex.functions = &kTable;
  // The rows are created at full size before any address is taken. Growing this vector inside the
  // loop could move the rows and leave the pointers in group dangling.
  std::vector<ResultRow> rows(GetParam().xs.size());
  std::vector<const ResultRow*> group;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].bind_value("x", GetParam().xs[i]);
    // True in the first row only, which reveals the row that answers for operands outside an
    // aggregate. With two rows, "CASE WHEN flag THEN count(*) ELSE 0 END" gives 2 from the first
    // row and would give 0 from the second.
    rows[i].bind_value("flag", Value::boolean(i == 0));
    group.push_back(&rows[i]);
  }
  // Success and failure are both turned into text, so one comparison serves the cases that expect
  // a value and those that expect an error.
  EXPECT_EQ(testing::shown(compute_aggregate(ex, testing::expr_of(GetParam().text), group)), GetParam().expected);
}

Value i(std::int64_t v) { return Value::int64(v); }
Value f(double v) { return Value::float64(v); }
Value s(const char* v) { return Value::string(v); }
// Has to stay above kCases: objects in one source file are initialized in order of definition, and
// the table copies this value while it is being built.
const Value null = Value::null();

// Integer 1 and float 1.0 are distinct values, so DISTINCT over 1, 1.0, 1, 2 counts 3, and a
// distinct sum of 1, 1, 1.0 is 2.0. Integer sums are judged by their total: the maximum plus 1 is
// an error, but adding -1 afterwards brings it back into range. Variance divides by n - 1: for 2
// and 4 the squared deviations add up to 2, over 1 gives 2.0. The continuous percentile
// interpolates: p = 0.5 over four values falls at 0.5 * 3 = 1.5, midway between 2 and 3, hence
// 2.5, while the discrete one picks 2.0.
const AggregateCase kCases[] = {
    {"count_star_no_rows", "count(*)", {}, "Int64(0)"},
    {"count_skips_nulls", "count(x)", {i(1), null, i(2)}, "Int64(2)"},
    {"count_distinct_by_value_kind", "count(DISTINCT x)", {i(1), f(1.0), i(1), i(2)}, "Int64(3)"},
    {"sum_no_rows_is_integer_zero", "sum(x)", {}, "Int64(0)"},
    {"sum_of_nulls_and_strings", "sum(x)", {null, s("a")}, "Int64(0)"},
    {"sum_mixed_is_float", "sum(x)", {i(1), i(2), f(2.5)}, "Float64(5.5)"},
    {"sum_distinct_keeps_kinds_apart", "sum(DISTINCT x)", {i(1), i(1), f(1.0)}, "Float64(2.0)"},
    {"sum_distinct_integers", "sum(DISTINCT x)", {i(2), i(2), i(3)}, "Int64(5)"},
    {"sum_overflow_reported", "sum(x)", {i(kMax), i(1)},
     "error: Integer overflow in sum: result is outside the 64-bit integer range"},
    {"sum_back_in_range", "sum(x)", {i(kMax), i(1), i(-1)}, "Int64(9223372036854775807)"},
    {"sum_skips_booleans", "sum(x)", {Value::boolean(true), Value::boolean(true)}, "Int64(0)"},
    {"sum_unique_id_is_float", "sum(x)", {Value::unique_id(2), i(1)}, "Float64(3.0)"},
    {"avg", "avg(x)", {i(1), i(2)}, "Float64(1.5)"},
    {"avg_of_nulls", "avg(x)", {null, null}, "Null"},
    {"avg_skips_booleans", "mean(x)", {Value::boolean(true)}, "Null"},
    {"min_ranks_strings_first", "min(x)", {i(3), s("a"), i(1)}, "String(\"a\")"},
    {"max_ranks_numbers_last", "max(x)", {i(3), s("a"), i(1)}, "Int64(3)"},
    {"min_keeps_first_of_equals", "min(x)", {i(1), f(1.0)}, "Int64(1)"},
    {"min_of_nulls", "min(x)", {null}, "Null"},
    {"stdev_of_one", "stdev(x)", {i(2)}, "Null"},
    {"stdev", "stdev(x)", {i(2), i(4)}, "Float64(1.4142135623730951)"},
    {"variance", "variance(x)", {i(2), i(4)}, "Float64(2.0)"},
    {"median_odd", "median(x)", {i(3), i(1), i(2)}, "Float64(2.0)"},
    {"median_even", "median(x)", {i(4), i(1), i(3), i(2)}, "Float64(2.5)"},
    {"percentile_cont", "percentile_cont(x, 0.5)", {i(1), i(2), i(3), i(4)}, "Float64(2.5)"},
    {"percentile_disc", "percentile_disc(x, 0.5)", {i(1), i(2), i(3), i(4)}, "Float64(2.0)"},
    {"percentile_cont_low", "percentile_cont(x, 0)", {i(3), i(1), i(2)}, "Float64(1.0)"},
    {"percentile_disc_high", "percentile_disc(x, 1)", {i(3), i(1), i(2)}, "Float64(3.0)"},
    {"percentile_cont_in_cypher_spelling", "percentileCont(x, 0.5)", {i(1), i(2), i(3), i(4)}, "Float64(2.5)"},
    {"percentile_disc_in_cypher_spelling", "PERCENTILEDISC(x, 0.5)", {i(1), i(2), i(3), i(4)}, "Float64(2.0)"},
    {"percentile_p_too_large", "percentile_cont(x, 1.5)", {i(1)}, "error: percentile_cont(): p must be between 0 and 1"},
    {"percentile_p_text", "percentile_disc(x, 'a')", {i(1)}, "error: percentile_disc(): p must be numeric"},
    {"percentile_p_null", "percentile_cont(x, null)", {i(1)}, "error: percentile_cont(): p must be numeric"},
    {"percentile_one_argument", "percentile_cont(x)", {i(1)},
     "error: percentile_cont() requires 2 arguments: percentile_cont(expr, p)"},
    {"percentile_of_nothing", "percentile_disc(x, 0.5)", {null}, "Null"},
    {"collect_skips_nulls_in_order", "collect(x)", {i(2), null, i(1)}, "List([Int64(2), Int64(1)])"},
    {"collect_distinct_first_occurrence", "collect(DISTINCT x)", {i(2), i(1), i(2), f(2.0)},
     "List([Int64(2), Int64(1), Float64(2.0)])"},
    {"mode_ties_by_rendering", "mode(x)", {s("b"), s("a"), s("b"), s("a")}, "String(\"a\")"},
    {"mode_rendering_not_number", "mode(x)", {i(9), i(10)}, "Int64(10)"},
    {"mode_no_rows", "mode(x)", {}, "Null"},
    {"function_over_aggregate", "size(collect(x))", {i(1), null, i(3)}, "Int64(2)"},
    {"arithmetic_over_aggregate", "count(x) + 1", {i(1), i(2)}, "Int64(3)"},
    {"index_over_aggregate", "collect(x)[0]", {i(7), i(8)}, "Int64(7)"},
    {"slice_over_aggregate", "collect(x)[1..3]", {i(1), i(2), i(3), i(4)}, "List([Int64(2), Int64(3)])"},
    {"slice_bound_float_truncates", "collect(x)[1.9..]", {i(1), i(2), i(3)}, "List([Int64(2), Int64(3)])"},
    {"slice_bound_boolean", "collect(x)[true..]", {i(1)}, "error: Slice start must be integer, got Boolean(true)"},
    {"nested_list", "[sum(x), max(x)]", {i(1), i(2)}, "List([Int64(3), Int64(2)])"},
    {"nested_map", "{total: sum(x)}", {i(1), i(2)}, "Map(PropMap([(\"total\", Int64(3))]))"},
    {"nested_case_uses_first_row", "CASE WHEN flag THEN count(*) ELSE 0 END", {i(1), i(2)}, "Int64(2)"},
    {"non_constant_operand_no_rows", "count(*) + x", {}, "Null"},
    {"constant_operand_no_rows", "count(*) + 1", {}, "Int64(1)"},
    {"argument_error_passes", "sum(1 / x)", {i(1), i(0)}, "error: Integer division by zero"},
};
// Ties in mode go to the smaller text, not the smaller number, so 9 and 10 give 10. GoogleTest
// accepts only letters, digits and underscores in these names, which case_name ensures.
INSTANTIATE_TEST_SUITE_P(Functions, ComputeAggregate, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testing::case_name(info.param.name); });

// The call node is built by hand with an empty argument list, so no parser stands between the test
// and the check. The group is empty too, which shows that the error does not depend on there being
// rows.
TEST(ComputeAggregateErrors, AnAggregateWithoutArgumentNamesItself) {
  CypherExecutor ex;
  const Expression call{expr::FunctionCall{"sum", {}, false}};
  EXPECT_EQ(compute_aggregate(ex, call, {}).error(), "sum() requires an argument");
}

// Three values meet a limit of 2, and the message reports both numbers along with the operation
// that was running. The values are all non-null, since collect() skips nulls.
TEST(ComputeAggregateErrors, CollectChargesTheWorkBudgetPerValue) {
  CypherExecutor ex;
  ex.budget.max_work_units = 2;
  std::vector<ResultRow> rows(3);
  std::vector<const ResultRow*> group;
  for (auto& row : rows) {
    row.bind_value("x", Value::int64(1));
    group.push_back(&row);
  }
  EXPECT_EQ(compute_aggregate(ex, testing::expr_of("collect(x)"), group).error(),
            "Query produced 3 items while executing collect(), exceeding the max_work_units budget of 2. Add a LIMIT "
            "clause or raise max_work_units.");
}

// The deadline lies a second in the past, so the result does not depend on how fast the test runs.
// A single row must be enough to notice it; a check made only after many rows would return the
// minimum here.
TEST(ComputeAggregateErrors, APassedDeadlineStopsTheFirstRow) {
  CypherExecutor ex;
  ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  ResultRow row;
  row.bind_value("x", Value::int64(1));
  const ResultRow* group[] = {&row};
  EXPECT_EQ(compute_aggregate(ex, testing::expr_of("min(x)"), group).error(), std::string(kQueryTimedOutText));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::aggregation
