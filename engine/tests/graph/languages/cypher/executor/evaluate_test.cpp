/*
 * Runs parsed query fragments through the expression evaluator and compares the exact value or
 * error message. Most cases are table rows that share one fixture, with a fixed row of variables
 * and two parameters; evaluate_expression returns an outcome, and shown turns it into text.
 * Separate tests bind their own rows to check name lookup, three-valued predicates through
 * evaluate_predicate, and row filtering through execute_where. The tables are the record of the
 * edge rules: when null spreads, when an error is raised and which operand is evaluated first.
 */
#include "graph/languages/cypher/executor/expression/evaluate.hpp"

#include <gtest/gtest.h>

#include "executor_test_support.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/scalar_functions/library.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

using testing::expr_of;
using testing::predicate_of;
using testing::shown;
using testing::shown_truth;

// Expected holds the value with its kind, such as Int64(5), so a result of the right size but the
// wrong type fails. Errors are written as "error: " and the message.
struct ExprCase {
  const char* name;
  const char* text;
  const char* expected;
};

void PrintTo(const ExprCase& c, std::ostream* os) { *os << c.text; }

// Turns the case name into a test name. It is tied to ExprCase by its parameter type, so suites
// over another case type need their own.
std::string case_label(const ::testing::TestParamInfo<ExprCase>& info) { return testing::case_name(info.param.name); }

// Every case runs against one row and one parameter map, so a table line reads like a query fragment.
class EvaluateExpression : public ::testing::TestWithParam<ExprCase> {
 protected:
  // GoogleTest builds a new fixture for every case, so nothing a case binds can reach the next
  // one.
  void SetUp() override {
    params_.emplace("p", Value::int64(7));
    params_.emplace("plist", Value::list({Value::int64(10), Value::int64(20), Value::int64(30)}));
    // The executor gets a pointer, not a copy, so params_ must live as long as ex_ is used. Being
    // members of one fixture gives them that.
    ex_.params = &params_;
    ex_.functions = &scalar_functions::engine_scalar_functions();
    row_.bind_value("x", Value::int64(5));
    row_.bind_value("s", Value::string("abc"));
    // Bound to null, unlike the name "unbound" in the tables, which the row does not hold at all.
    // Both evaluate to null, but by different routes.
    row_.bind_value("nothing", Value::null());
    row_.bind_value("xs", Value::list({Value::int64(1), Value::int64(2), Value::int64(3)}));
    row_.bind_value("m", Value::map(datatypes::PropMap::from_entries({{"a", Value::int64(1)}, {"b", Value::string("x")}})));
  }

  param::QueryParams params_;
  CypherExecutor ex_;
  ResultRow row_;
};

TEST_P(EvaluateExpression, GivesTheExactValueOrError) {
  EXPECT_EQ(shown(evaluate_expression(ex_, expr_of(GetParam().text), row_)), GetParam().expected);
}

// A missing variable and a missing parameter are treated differently: the first is null, the
// second an error. In "{b: 1, a: 2, b: 3}" the later b replaces the earlier one, leaving two
// entries.
const ExprCase kNamesAndLiterals[] = {
    {"projected_variable", "x", "Int64(5)"},
    {"unbound_variable_is_null", "unbound", "Null"},
    {"parameter", "$p", "Int64(7)"},
    {"missing_parameter", "$q", "error: Missing parameter: $q"},
    {"escaped_quote_literal", "'it\\'s'", "String(\"it's\")"},
    {"map_literal_last_duplicate_wins", "{b: 1, a: 2, b: 3}", "Map(PropMap([(\"a\", Int64(2)), (\"b\", Int64(3))]))"},
    {"projected_map_property", "m.b", "String(\"x\")"},
    {"projected_map_missing_property", "m.zz", "Null"},
    {"property_of_unbound_is_null", "unbound.name", "Null"},
};
// The first argument prefixes the test names, which lets several tables run through the same
// TEST_P body without clashing.
INSTANTIATE_TEST_SUITE_P(NamesAndLiterals, EvaluateExpression, ::testing::ValuesIn(kNamesAndLiterals), case_label);

// Integer results outside 64 bits are errors and never wrap. The smallest integer is built as
// -9223372036854775807 - 1, because its magnitude does not fit a positive literal; dividing it by
// -1 would give 2^63, and the remainder by -1 is refused as well. Division truncates toward zero,
// so -7 / 2 is -3 and -7 % 2 is -1, and -3 * 2 - 1 gives -7 back. Zero divisors are errors between
// integers but give null once a float is involved.
const ExprCase kArithmetic[] = {
    {"int_overflow_add", "9223372036854775807 + 1",
     "error: Integer overflow in addition: 9223372036854775807 + 1 is outside the 64-bit integer range"},
    {"int_overflow_subtract", "-9223372036854775807 - 2",
     "error: Integer overflow in subtraction: -9223372036854775807 - 2 is outside the 64-bit integer range"},
    {"int_overflow_multiply", "4611686018427387904 * 2",
     "error: Integer overflow in multiplication: 4611686018427387904 * 2 is outside the 64-bit integer range"},
    {"float_plus_big_int_is_float", "1.0 + 9223372036854775807", "Float64(9223372036854775808.0)"},
    {"int_division_truncates", "7 / 2", "Int64(3)"},
    {"negative_division_toward_zero", "-7 / 2", "Int64(-3)"},
    {"remainder_sign_of_left", "-7 % 2", "Int64(-1)"},
    {"float_modulo_zero_is_null", "7.0 % 0.0", "Null"},
    {"float_division_zero_is_null", "1 / 0.0", "Null"},
    {"int_division_by_zero", "1 / 0", "error: Integer division by zero"},
    {"int_modulo_by_zero", "1 % 0", "error: Integer modulo by zero"},
    {"min_int_divided_by_minus_one", "(-9223372036854775807 - 1) / -1",
     "error: Integer overflow in division: -9223372036854775808 / -1 is outside the 64-bit integer range"},
    {"min_int_modulo_minus_one", "(-9223372036854775807 - 1) % -1",
     "error: Integer overflow in modulo: -9223372036854775808 % -1 is outside the 64-bit integer range"},
    {"mixed_numbers_float", "1 + 0.5", "Float64(1.5)"},
    {"list_plus_scalar", "[1, 2] + 3", "List([Int64(1), Int64(2), Int64(3)])"},
    {"scalar_plus_list", "3 + [1, 2]", "List([Int64(3), Int64(1), Int64(2)])"},
    {"list_plus_null", "[1] + null", "List([Int64(1), Null])"},
    {"null_plus_list", "null + [1]", "List([Null, Int64(1)])"},
    {"list_plus_list", "[1] + [2, 3]", "List([Int64(1), Int64(2), Int64(3)])"},
    {"string_plus_null", "'a' + null", "Null"},
    {"null_plus_string", "null + 'a'", "Null"},
    {"string_plus_int", "'a' + 1", "String(\"a1\")"},
    {"float_plus_string", "1.5 + 'x'", "String(\"1.5x\")"},
    {"integral_float_plus_string", "2.0 + 'x'", "String(\"2.0x\")"},
    {"bool_plus_string", "true + 'x'", "String(\"truex\")"},
    {"null_plus_number", "null + 1", "Null"},
    {"bool_plus_bool", "true + true", "Null"},
    {"map_plus_map", "{a: 1} + {b: 2}", "Null"},
    {"concat_number", "'x' || 42", "String(\"x42\")"},
    {"concat_list_text", "[1, 2] || 'x'", "String(\"[1, 2]x\")"},
    {"concat_null", "null || 'a'", "Null"},
    {"negate_int", "-x", "Int64(-5)"},
    {"negate_zero_float", "-(0.0)", "Float64(-0.0)"},
    {"negate_string_is_null", "-s", "Null"},
    {"negate_null", "-nothing", "Null"},
    {"negate_min_int", "-(-9223372036854775807 - 1)",
     "error: Integer overflow in negation: -(-9223372036854775808) is outside the 64-bit integer range"},
    {"left_error_wins", "(1 / 0) + $q", "error: Integer division by zero"},
};
// In "(1 / 0) + $q" both operands would fail, and the expected message fixes the left one as the
// error reported. Adding to a list puts null in as an item, whereas null beside a string makes the
// whole result null.
INSTANTIATE_TEST_SUITE_P(Arithmetic, EvaluateExpression, ::testing::ValuesIn(kArithmetic), case_label);

// The simple form tests its operand for equality with each WHEN value. Null equals nothing, not
// even null, so "CASE nothing WHEN null" falls to ELSE, while 5 matches 5.0. The searched form
// takes the first condition that is true: with x = 5, "x > 9" fails and "x > 3" gives 'b'. A null
// condition counts as no match, and without an ELSE the answer is null.
const ExprCase kCase[] = {
    {"simple_null_never_matches", "CASE x WHEN null THEN 1 ELSE 2 END", "Int64(2)"},
    {"simple_null_operand", "CASE nothing WHEN null THEN 1 ELSE 2 END", "Int64(2)"},
    {"simple_matches_across_numbers", "CASE x WHEN 5.0 THEN 'five' END", "String(\"five\")"},
    {"searched_first_true", "CASE WHEN x > 9 THEN 'a' WHEN x > 3 THEN 'b' ELSE 'c' END", "String(\"b\")"},
    {"searched_null_moves_on", "CASE WHEN nothing > 1 THEN 'a' ELSE 'c' END", "String(\"c\")"},
    {"no_match_no_else", "CASE WHEN x > 10 THEN 'big' END", "Null"},
    {"error_in_chosen_branch", "CASE WHEN x > 3 THEN 1 / 0 END", "error: Integer division by zero"},
};
INSTANTIATE_TEST_SUITE_P(Case, EvaluateExpression, ::testing::ValuesIn(kCase), case_label);

// Negative positions count from the end: in a list of three, -1 is the last item, -3 the first,
// and -4 lies outside and gives null. Slices exclude their end and are clamped, so [-2..-1] covers
// just position 1 and [-10..10] the whole list. Quantifiers answer as soon as an item decides:
// all() over [0, null] is false, but over [1, null] it stays null. Text such as '[1, 2]' is read
// as a list by comprehensions, indexes and slices.
const ExprCase kListForms[] = {
    {"comprehension_of_null", "[v IN null | v]", "Null"},
    {"comprehension_filter_map", "[v IN xs WHERE v > 1 | v * 10]", "List([Int64(20), Int64(30)])"},
    {"comprehension_of_list_text", "[v IN '[1, 2]' | v]", "List([Int64(1), Int64(2)])"},
    {"comprehension_of_int", "[v IN 5 | v]", "error: A list comprehension expects a list, got Int64"},
    {"comprehension_variable_does_not_leak", "[x IN xs | x] + x", "List([Int64(1), Int64(2), Int64(3), Int64(5)])"},
    {"any_of_null", "any(v IN null WHERE v > 1)", "Null"},
    {"all_with_null_true_otherwise", "all(v IN [1, null] WHERE v > 0)", "Null"},
    {"all_early_false_beats_null", "all(v IN [0, null] WHERE v > 0)", "Boolean(false)"},
    {"any_true_beats_earlier_null", "any(v IN [null, 2] WHERE v > 1)", "Boolean(true)"},
    {"single_of_two", "single(v IN [1, 1] WHERE v = 1)", "Boolean(false)"},
    {"single_of_one", "single(v IN [1, 2] WHERE v = 1)", "Boolean(true)"},
    {"none_of_empty", "none(v IN [] WHERE true)", "Boolean(true)"},
    {"any_of_empty", "any(v IN [] WHERE true)", "Boolean(false)"},
    {"all_of_empty", "all(v IN [] WHERE false)", "Boolean(true)"},
    {"single_of_empty", "single(v IN [] WHERE true)", "Boolean(false)"},
    {"quantifier_of_string", "any(v IN 'abc' WHERE true)", "error: any() expects a list, got String"},
    {"reduce_of_null", "reduce(t = 0, v IN null | t + v)", "Null"},
    {"reduce_of_empty", "reduce(t = 0, v IN [] | t + v)", "Int64(0)"},
    {"reduce_sum", "reduce(t = 0, v IN xs | t + v)", "Int64(6)"},
    {"reduce_of_map", "reduce(t = 0, v IN {a: 1} | t)", "error: reduce() expects a list, got Map"},
    {"index_from_end", "[1, 2, 3][-1]", "Int64(3)"},
    {"index_past_end", "[1, 2, 3][5]", "Null"},
    {"index_before_start", "[10, 20, 30][-4]", "Null"},
    {"index_first_from_end", "[10, 20, 30][-3]", "Int64(10)"},
    {"index_of_projected_list", "xs[0]", "Int64(1)"},
    {"index_of_parameter_list", "$plist[-1]", "Int64(30)"},
    {"index_of_list_text", "'[1, 2, 3]'[0]", "Int64(1)"},
    {"index_of_int", "5[0]", "error: A list index expects a list, got Int64"},
    {"null_index", "[1][null]", "Null"},
    {"key_of_null", "null['a']", "Null"},
    {"missing_map_key", "{a: 1}['b']", "Null"},
    {"map_key", "m['a']", "Int64(1)"},
    {"string_key_of_int", "5['a']", "error: String index requires a map, node, or relationship; got Int64(5)"},
    {"string_key_of_list", "[1]['0']",
     "error: String index requires a map, node, or relationship; got List([Int64(1)])"},
    {"float_index", "[1][1.0]", "error: List index must be an integer, got Float64(1.0)"},
    {"slice_from", "[1, 2, 3][1..]", "List([Int64(2), Int64(3)])"},
    {"slice_negative", "[1, 2, 3][-2..-1]", "List([Int64(2)])"},
    {"slice_empty_when_reversed", "[1, 2, 3][2..1]", "List([])"},
    {"slice_upto", "[1, 2, 3][..2]", "List([Int64(1), Int64(2)])"},
    {"slice_clamped", "[1, 2, 3][-10..10]", "List([Int64(1), Int64(2), Int64(3)])"},
    {"slice_null_bound", "[1, 2][null..]", "Null"},
    {"slice_null_end", "[1, 2][0..null]", "Null"},
    {"slice_string_end", "[1, 2][..'a']", "error: Slice end must be integer, got String(\"a\")"},
    {"slice_of_list_text", "'[1, 2, 3]'[1..]", "List([Int64(2), Int64(3)])"},
    {"slice_of_null", "nothing[1..]", "Null"},
    {"slice_of_int", "5[0..1]", "error: A list slice expects a list, got Int64"},
};
// The case "[x IN xs | x] + x" guards scoping: inside the brackets x is each item, and afterwards
// it is the row's 5 again, which is appended to the list.
INSTANTIATE_TEST_SUITE_P(ListForms, EvaluateExpression, ::testing::ValuesIn(kListForms), case_label);

// Null means undecided, so it shows only when the known parts do not settle the answer. [1, null]
// = [2, 2] is false because 1 and 2 already differ, while [1, null] = [1, 2] is null. Likewise 1
// IN [null, 1] is true and 1 IN [2, null] is null. Numbers and strings have no order, so 1 < 'a'
// is null, yet 1 <> 'a' is true because they are certainly not equal.
const ExprCase kPredicatesAsValues[] = {
    {"greater", "x > 3", "Boolean(true)"},
    {"compare_with_null", "x < null", "Null"},
    {"null_equals_null", "null = null", "Null"},
    {"number_against_string", "1 < 'a'", "Null"},
    {"int_equals_float", "1 = 1.0", "Boolean(true)"},
    {"int_differs_from_string", "1 <> 'a'", "Boolean(true)"},
    {"lists_ordered", "[1, 2] < [1, 3]", "Boolean(true)"},
    {"list_with_null_unordered", "[1, null] < [1, 3]", "Null"},
    {"list_equality_with_null", "[1, null] = [1, 2]", "Null"},
    {"list_inequality_decided", "[1, null] = [2, 2]", "Boolean(false)"},
    {"regex_must_cover_text", "'abc' =~ 'b'", "Boolean(false)"},
    {"regex_whole", "'abc' =~ '.*b.*'", "Boolean(true)"},
    {"regex_of_number", "42 =~ '4.'", "Boolean(false)"},
    {"regex_of_null", "null =~ 'x'", "Null"},
    {"null_and_false", "nothing > 1 AND false", "Boolean(false)"},
    {"null_and_true", "nothing > 1 AND true", "Null"},
    {"null_or_true", "nothing > 1 OR true", "Boolean(true)"},
    {"null_or_false", "nothing > 1 OR false", "Null"},
    {"not_null", "NOT (nothing > 1)", "Null"},
    {"xor_null", "true XOR (nothing > 1)", "Null"},
    {"xor", "true XOR false", "Boolean(true)"},
    {"in_empty", "x IN []", "Boolean(false)"},
    {"null_in_list", "null IN [1]", "Null"},
    {"in_with_null_item", "1 IN [2, null]", "Null"},
    {"found_despite_null", "1 IN [null, 1]", "Boolean(true)"},
    {"in_projected_list", "2 IN xs", "Boolean(true)"},
    {"starts_with", "s STARTS WITH 'ab'", "Boolean(true)"},
    {"ends_with", "s ENDS WITH 'bc'", "Boolean(true)"},
    {"contains_not", "s CONTAINS 'x'", "Boolean(false)"},
    {"starts_with_number", "x STARTS WITH 'a'", "Null"},
    {"contains_null", "nothing CONTAINS 'a'", "Null"},
    {"is_null", "nothing IS NULL", "Boolean(true)"},
    {"is_not_null", "x IS NOT NULL", "Boolean(true)"},
};
INSTANTIATE_TEST_SUITE_P(PredicatesAsValues, EvaluateExpression, ::testing::ValuesIn(kPredicatesAsValues), case_label);

// These calls parse but cannot be evaluated on a single row. The aggregate fails because the
// fixture's row has no value bound under the text "count(x)"; the read-back test below shows the
// other outcome.
const ExprCase kCallsAndErrors[] = {
    {"unknown_function", "frobnicate(1)", "error: Unknown function: frobnicate"},
    {"aggregate_outside_projection", "count(x)",
     "error: Aggregate function 'count' cannot be used outside of RETURN/WITH"},
    {"window_function", "row_number() OVER (ORDER BY x)", "error: Window function must appear in RETURN/WITH clause"},
};
INSTANTIATE_TEST_SUITE_P(CallsAndErrors, EvaluateExpression, ::testing::ValuesIn(kCallsAndErrors), case_label);

// An aggregate is looked up in the row by its call text, so the binding name must match that text
// exactly. This lets an expression around the call, such as "count(*) + 1", use the computed 3 and
// give 4.
TEST(EvaluateExpressionAggregateReadBack, FindsTheValueAnEarlierStageComputedUnderTheCallText) {
  CypherExecutor ex;
  ResultRow row;
  row.bind_value("count(*)", Value::int64(3));
  EXPECT_EQ(shown(evaluate_expression(ex, expr_of("count(*)"), row)), "Int64(3)");
  EXPECT_EQ(shown(evaluate_expression(ex, expr_of("count(*) + 1"), row)), "Int64(4)");
}

// A row can hold a node and a value under one name. The lookup has to prefer the value, whatever
// the node binding says.
TEST(EvaluateExpressionScopes, AProjectedValueWinsOverANodeBindingOfTheSameName) {
  CypherExecutor ex;
  ResultRow row;
  row.bind_node("n", 4);
  row.bind_value("n", Value::string("shadow"));
  EXPECT_EQ(shown(evaluate_expression(ex, expr_of("n"), row)), "String(\"shadow\")");
}

TEST(EvaluateExpressionScopes, ANodeThatIsGoneAnswersWithItsIndexOnly) {
  CypherExecutor ex;  // no graph: no node exists
  ResultRow row;
  row.bind_node("n", 4);
  const auto v = evaluate_expression(ex, expr_of("n"), row);
  // Both conditions guard the reads below: the outcome must hold a value, and that value must be a
  // node, before as_node is used.
  ASSERT_TRUE(v && v->is(ValueKind::Node));
  // The index comes from the row's binding, so it survives although there is no graph to supply
  // labels or properties.
  EXPECT_EQ(v->as_node().id, 4u);
  EXPECT_TRUE(v->as_node().labels.empty());
  EXPECT_TRUE(v->as_node().properties.empty());
}

// Has the same fields as ExprCase but is a separate type, since its expected text is a truth value
// or an error and not a value with its kind.
struct PredicateCase {
  const char* name;
  const char* text;
  const char* expected;
};
void PrintTo(const PredicateCase& c, std::ostream* os) { *os << c.text; }

class EvaluatePredicate : public ::testing::TestWithParam<PredicateCase> {};

// Parses the text as a predicate and calls evaluate_predicate directly, whereas the
// PredicatesAsValues table goes through evaluate_expression.
TEST_P(EvaluatePredicate, IsThreeValued) {
  CypherExecutor ex;
  ResultRow row;
  // These two names are the whole row, so q in the label case is unbound and its test answers
  // null, not false.
  row.bind_value("a", Value::int64(1));
  row.bind_value("z", Value::null());
  EXPECT_EQ(shown_truth(evaluate_predicate(ex, predicate_of(GetParam().text), row)), GetParam().expected);
}

// The division by zero serves as a probe for whether the right side runs. "a = 2" is false and
// settles AND, and "a = 1" is true and settles OR, so neither reaches it. "z = 1" is null, which
// leaves AND open because a false on the right would still decide it; the right side therefore
// runs and its error comes out.
const PredicateCase kPredicates[] = {
    {"and_short_circuits_on_false", "a = 2 AND 1 / 0 = 1", "false"},
    {"or_short_circuits_on_true", "a = 1 OR 1 / 0 = 1", "true"},
    {"and_evaluates_right_after_null", "z = 1 AND 1 / 0 = 1", "error: Integer division by zero"},
    {"invalid_regex", "'x' =~ 'ab('", "error: Invalid regular expression 'ab(': missing ): ab("},
    {"label_of_unbound", "q:Person", "null"},
};
INSTANTIATE_TEST_SUITE_P(Predicates, EvaluatePredicate, ::testing::ValuesIn(kPredicates),
                         [](const auto& info) { return testing::case_name(info.param.name); });

// The four rows hold 3, null, 1 and 5 under "v > 2". The null row is dropped along with the 1,
// because an unknown condition does not count as true.
TEST(ExecuteWhere, KeepsOnlyTrueRowsInOrder) {
  CypherExecutor ex;
  std::vector<ResultRow> rows(4);
  rows[0].bind_value("v", Value::int64(3));
  rows[1].bind_value("v", Value::null());
  rows[2].bind_value("v", Value::int64(1));
  rows[3].bind_value("v", Value::int64(5));
  const auto kept = execute_where(ex, predicate_of("v > 2"), rows);
  // Fatal, like the size check after it, because the lines below dereference the result and index
  // into it.
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ((*kept)[0].value("v")->as_int64(), 3);
  EXPECT_EQ((*kept)[1].value("v")->as_int64(), 5);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::expression
