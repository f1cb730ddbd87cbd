/*
 * Checks which written Cypher expressions count as constants and when a stored constant equals an
 * expression written elsewhere. Both table-driven suites parse short texts through argument(),
 * turn one into a constant with literal_value_of, then hand it with a freshly parsed expression to
 * value_matches_literal. The last test builds its constants and expressions directly, because it
 * needs floats that parsing cannot supply.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "cypher_test_support.hpp"
#include "graph/languages/cypher/parser/literal_constant.hpp"

namespace tessel::graph::languages::cypher::testing {
namespace {

// The expression of the statement's single RETURN item, as the parser wrote it.
Expression argument(std::string_view text) {
  // The text becomes the sole item of a RETURN, so the first clause can be read as a ReturnClause.
  // The expression is returned by value and so outlives the local query.
  const CypherQuery q = parse_ok("RETURN " + std::string(text));
  return q.clauses.front().as<ReturnClause>()->items.front().expression;
}

struct ConstantCase {
  std::string label;
  std::string written;
  bool constant;
};

void PrintTo(const ConstantCase& c, std::ostream* out) { *out << c.written; }

class LiteralValueOf : public ::testing::TestWithParam<ConstantCase> {};

// A constant must be recognised again in the very text it came from, and only there.
TEST_P(LiteralValueOf, IsConstantExactlyForLiteralShapes) {
  const ConstantCase& c = GetParam();
  const auto constant = literal_value_of(argument(c.written));
  // For a non-constant shape both sides are false and the test ends here without dereferencing the
  // empty optional.
  ASSERT_EQ(constant.has_value(), c.constant);
  if (constant) {
    EXPECT_TRUE(value_matches_literal(*constant, argument(c.written)));
  }
}

// A parameter is constant by itself and as a map entry, but not as a list item: {exact: $e} passes
// while [1, $x] does not. Maps may nest and hold lists of literals; a list inside a list is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Arguments, LiteralValueOf,
    ::testing::Values(ConstantCase{"string", "'cosine'", true}, ConstantCase{"float", "1.5", true},
                      ConstantCase{"null", "null", true}, ConstantCase{"parameter", "$q", true},
                      ConstantCase{"list of literals", "[1, 2, 3]", true}, ConstantCase{"empty list", "[]", true},
                      ConstantCase{"list with a parameter", "[1, $x]", false},
                      ConstantCase{"nested list", "[[1], 2]", false},
                      ConstantCase{"nested map", "{a: 1, b: {c: 'x'}}", true},
                      ConstantCase{"map holding a parameter", "{exact: $e}", true},
                      ConstantCase{"map holding a list of literals", "{ids: [1, 2]}", true},
                      ConstantCase{"map holding a property", "{a: n.prop}", false},
                      ConstantCase{"property access", "n.prop", false},
                      ConstantCase{"function call", "size('x')", false}),
    [](const auto& info) { return case_name(info.param.label); });

// The stored text is turned into a constant; the written one stays an expression and is compared
// against it.
struct MatchCase {
  std::string label;
  std::string stored;
  std::string written;
  bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.stored << " vs " << c.written; }

class ValueMatchesLiteral : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ValueMatchesLiteral, ComparesAsWritten) {
  const MatchCase& c = GetParam();
  const auto constant = literal_value_of(argument(c.stored));
  ASSERT_TRUE(constant.has_value()) << c.stored;
  EXPECT_EQ(value_matches_literal(*constant, argument(c.written)), c.matches);
}

// Comparison follows form, not Cypher equality: 1 differs from 1.0, {a: 1, b: 2} from {b: 2, a:
// 1}, and a parameter matches by name without its value being looked up.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ValueMatchesLiteral,
    ::testing::Values(MatchCase{"same parameter", "$q", "$q", true}, MatchCase{"other parameter", "$q", "$r", false},
                      MatchCase{"parameter is not its value", "$q", "'x'", false},
                      MatchCase{"literal is not a parameter", "'x'", "$q", false},
                      MatchCase{"float equals float", "1.0", "1.0", true},
                      MatchCase{"integer is not a float", "1", "1.0", false},
                      MatchCase{"list order counts", "[1, 2]", "[2, 1]", false},
                      MatchCase{"list length counts", "[1, 2]", "[1, 2, 3]", false},
                      MatchCase{"list kinds count", "[1, 2]", "[1, 2.0]", false},
                      MatchCase{"empty lists", "[]", "[]", true},
                      MatchCase{"map entry order counts", "{a: 1, b: 2}", "{b: 2, a: 1}", false},
                      MatchCase{"map with fewer entries", "{a: 1, b: 2}", "{a: 1}", false},
                      MatchCase{"nested maps", "{a: {c: 'x'}, p: $p}", "{a: {c: 'x'}, p: $p}", true},
                      MatchCase{"nested map differs", "{a: {c: 'x'}}", "{a: {c: 'y'}}", false},
                      MatchCase{"map against a list", "{a: 1}", "[1]", false}),
    [](const auto& info) { return case_name(info.param.label); });

// Floats no statement text can write as one literal: equal when numerically equal, or both NaN.
TEST(ValueMatchesLiteralFloats, CompareNumerically) {
  const auto literal = [](double v) { return Expression(expr::Literal{datatypes::Value::float64(v)}); };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The two zeros differ in their sign bit yet compare equal, so a bitwise comparison would fail
  // here.
  EXPECT_TRUE(value_matches_literal(LiteralConstant{datatypes::Value::float64(0.0)}, literal(-0.0)));
  // NaN is unequal to itself under ==, so this match needs a rule of its own.
  EXPECT_TRUE(value_matches_literal(LiteralConstant{datatypes::Value::float64(nan)}, literal(nan)));
  EXPECT_FALSE(value_matches_literal(LiteralConstant{datatypes::Value::float64(nan)}, literal(1.0)));
  // The NaN rule must also hold for items inside a list.
  const LiteralConstant list{literal_constant::ListOf{{datatypes::Value::float64(nan)}}};
  expr::ListLiteral written;
  written.items.push_back(literal(nan));
  EXPECT_TRUE(value_matches_literal(list, Expression(std::move(written))));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::testing
