// A step's WHERE test answers every row as the written condition does: the same truth, null and error, with
// the connectives reading their right operand only when the left does not decide them.
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "executor_test_support.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace where_test_eval {
namespace {

using testing::expr_of;
using testing::predicate_of;
using testing::shown_truth;

// Builds the test for a needle expression against a fixed set of members; the expression is
// evaluated for each row, while the set is built once here.
WhereTest member(const char* needle, std::vector<Value> members) {
  return WhereTest{where_test::Member{expr_of(needle), MembershipSet::from_values(std::move(members))}};
}

// Wraps a condition that is evaluated as parsed. The cases also use it to put a failing operand
// beside a membership test.
WhereTest written(const char* text) { return WhereTest{where_test::Written{predicate_of(text)}}; }

// The upper end is left out: ints(0, 3) gives 0, 1 and 2.
std::vector<Value> ints(int from, int to) {
  std::vector<Value> out;
  for (int k = from; k < to; ++k) out.push_back(Value::int64(k));
  return out;
}

struct EvalCase {
  const char* name;
  // Builds the tree inside the running test; it must mean the same as the condition text beside
  // it.
  std::function<WhereTest()> test;
  const char* written_as;  // the condition as written, which the general evaluator answers alike
  const char* expected;
};
void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.written_as; }

class EvaluateWhereTest : public ::testing::TestWithParam<EvalCase> {};

// Both evaluators see the same row and are held to the same expected text, so they cannot drift
// apart unnoticed. The row binds a to 1 and z to null, and the expected answers rest on these two
// values.
TEST_P(EvaluateWhereTest, AnswersAsTheWrittenCondition) {
  const EvalCase& c = GetParam();
  CypherExecutor ex;
  ResultRow row;
  row.bind_value("a", Value::int64(1));
  row.bind_value("z", Value::null());
  EXPECT_EQ(shown_truth(evaluate_where_test(ex, c.test(), row)), c.expected);
  EXPECT_EQ(shown_truth(evaluate_predicate(ex, predicate_of(c.written_as), row)), c.expected);
}

// The operand 1 / 0 = 1 shows whether the right side was read, since reading it gives an error.
// AND skips it after false and OR after true, but a null on the left decides nothing, so AND goes
// on and fails. XOR needs both sides in any case. A null needle and a miss beside a null member
// both give null, and NOT keeps that null. The float needle a * 1.0 still finds the integer 1.
const EvalCase kCases[] = {
    {"member_hit", [] { return member("a", ints(0, 3)); }, "a IN [0, 1, 2]", "true"},
    {"indexed_hit_across_kinds", [] { return member("a * 1.0", ints(0, 12)); },
     "a * 1.0 IN [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]", "true"},
    {"indexed_miss", [] { return member("a + 20", ints(0, 12)); },
     "a + 20 IN [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]", "false"},
    {"miss_with_null_member", [] { return member("a", {Value::int64(2), Value::null()}); }, "a IN [2, null]", "null"},
    {"null_needle", [] { return member("z", ints(0, 3)); }, "z IN [0, 1, 2]", "null"},
    {"needle_error", [] { return member("1 / 0", ints(0, 3)); }, "1 / 0 IN [0, 1, 2]",
     "error: Integer division by zero"},
    {"not", [] { return WhereTest{where_test::Not{member("a", ints(2, 4))}}; }, "NOT a IN [2, 3]", "true"},
    {"not_keeps_null", [] { return WhereTest{where_test::Not{member("z", ints(2, 4))}}; }, "NOT z IN [2, 3]",
     "null"},
    {"and_stops_at_false", [] { return WhereTest{where_test::And{member("a", ints(2, 4)), written("1 / 0 = 1")}}; },
     "a IN [2, 3] AND 1 / 0 = 1", "false"},
    {"and_reads_right_after_null",
     [] { return WhereTest{where_test::And{member("z", ints(2, 4)), written("1 / 0 = 1")}}; },
     "z IN [2, 3] AND 1 / 0 = 1", "error: Integer division by zero"},
    {"and_both_true", [] { return WhereTest{where_test::And{written("a > 0"), member("a", ints(0, 2))}}; },
     "a > 0 AND a IN [0, 1]", "true"},
    {"or_stops_at_true", [] { return WhereTest{where_test::Or{member("a", ints(0, 2)), written("1 / 0 = 1")}}; },
     "a IN [0, 1] OR 1 / 0 = 1", "true"},
    {"or_null_and_false", [] { return WhereTest{where_test::Or{member("z", ints(0, 2)), written("a = 5")}}; },
     "z IN [0, 1] OR a = 5", "null"},
    {"xor", [] { return WhereTest{where_test::Xor{member("a", ints(0, 2)), written("a = 1")}}; },
     "a IN [0, 1] XOR a = 1", "false"},
    {"xor_reads_both", [] { return WhereTest{where_test::Xor{member("a", ints(0, 2)), written("1 / 0 = 1")}}; },
     "a IN [0, 1] XOR 1 / 0 = 1", "error: Integer division by zero"},
    {"written_leaf", [] { return written("a > 0 AND z IS NULL"); }, "a > 0 AND z IS NULL", "true"},
};
INSTANTIATE_TEST_SUITE_P(Trees, EvaluateWhereTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testing::case_name(info.param.name); });

}  // namespace
}  // namespace where_test_eval
}  // namespace tessel::graph::languages::cypher::executor::expression
