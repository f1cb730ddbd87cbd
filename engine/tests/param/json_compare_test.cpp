/*
 * Checks that JSON values are compared by exact numeric value, and that integers beyond the signed
 * 64-bit range are reported with their path. The two tables run each pair in both directions, so a
 * comparison that favours one side fails. The remaining tests cover very deep documents and the
 * wording and number carried by a ParamProblem.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <compare>
#include <string>
#include <vector>

#include "param/json_compare.hpp"
#include "param/param_problem.hpp"

namespace tessel::param {
namespace {

using nlohmann::json;

// Both sides are kept as text because the spelling decides how nlohmann stores a number: 1 parses
// as an integer and 1e0 as a float.
struct EqualityCase {
  std::string a;
  std::string b;
  bool equal;
};
void PrintTo(const EqualityCase& c, std::ostream* os) { *os << c.a << " vs " << c.b; }

class JsonEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(JsonEquality, ComparesByValueAndIsSymmetric) {
  const json a = json::parse(GetParam().a);
  const json b = json::parse(GetParam().b);
  EXPECT_EQ(json_values_equal(a, b), GetParam().equal);
  EXPECT_EQ(json_values_equal(b, a), GetParam().equal);
}

// The float 1.8446744073709552e19 is 2^64, one more than 18446744073709551615, so the pair is
// unequal although converting the integer to double would round it to the same number. The pair at
// -2^63 is equal because a double holds that power of two exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonEquality,
    ::testing::Values(EqualityCase{"[1, 2]", "[1.0, 2]", true}, EqualityCase{"[1, 2]", "[2, 1]", false},
                      EqualityCase{"1", "1e0", true}, EqualityCase{"1", "\"1\"", false},
                      EqualityCase{"{\"a\": 1}", "{\"a\": 1, \"b\": 2}", false},
                      EqualityCase{"{\"a\": 1, \"b\": [true]}", "{\"b\": [true], \"a\": 1.0}", true},
                      EqualityCase{"{\"a\": 1}", "{\"b\": 1}", false}, EqualityCase{"null", "null", true},
                      EqualityCase{"null", "false", false}, EqualityCase{"[]", "{}", false},
                      EqualityCase{"[[1]]", "[[1, 1]]", false},
                      EqualityCase{"18446744073709551615", "1.8446744073709552e19", false},
                      EqualityCase{"-9223372036854775808", "-9.223372036854775808e18", true}));

// Holds json values instead of text since infinity and NaN have no JSON spelling; dump prints both
// as null in a failure message.
struct OrderCase {
  json a;
  json b;
  std::partial_ordering want;
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.a.dump() << " vs " << c.b.dump(); }

class JsonNumberOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(JsonNumberOrder, IsExact) {
  const OrderCase& c = GetParam();
  EXPECT_EQ(json_number_cmp(c.a, c.b), c.want);
  // The reversed comparison gives the reversed order.
  EXPECT_EQ(json_number_cmp(c.b, c.a), 0 <=> c.want);
}

// 9007199254740993 is 2^53 + 1 and would round to 2^53 as a double, so the first row fails if the
// integer is converted. The row -2 against -2.5 catches truncation, which would make the two
// equal. Infinity, NaN and a non-number on one side are unordered.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonNumberOrder,
    ::testing::Values(
        OrderCase{json(9007199254740993ULL), json(9007199254740992.0), std::partial_ordering::greater},
        OrderCase{json(2), json(2.5), std::partial_ordering::less},
        OrderCase{json(-2), json(-2.5), std::partial_ordering::greater},
        OrderCase{json(18446744073709551615ULL), json(1.8446744073709552e19), std::partial_ordering::less},
        OrderCase{json(-1), json(0ULL), std::partial_ordering::less},
        OrderCase{json(3), json(3.0), std::partial_ordering::equivalent},
        OrderCase{json(1ULL), json(1e300), std::partial_ordering::less},
        OrderCase{json(1ULL), json(-1e300), std::partial_ordering::greater},
        OrderCase{json(1), json(std::numeric_limits<double>::infinity()), std::partial_ordering::unordered},
        OrderCase{json(1.5), json(std::numeric_limits<double>::quiet_NaN()), std::partial_ordering::unordered},
        OrderCase{json(1), json("1"), std::partial_ordering::unordered}));

// A walk that used one stack frame per array level could overflow the stack at this depth, so
// neither function under test may recurse that way.
TEST(DeepDocuments, CompareWithoutExhaustingTheStack) {
  const std::size_t depth = 200000;
  const std::string text = std::string(depth, '[') + std::string(depth, ']');
  const json a = json::parse(text);
  const json b = json::parse(text);
  EXPECT_TRUE(json_values_equal(a, b));
  std::vector<ParamProblem> problems;
  collect_out_of_range_integers(a, "p", problems);
  EXPECT_TRUE(problems.empty());
}

// The report follows the parsed object, and nlohmann::json sorts its keys: p.a.b comes before
// p.ids[1] although ids is written first. The value under ok is exactly -2^63 and still fits.
TEST(OutOfRangeIntegers, AreNamedByTheirPathInDocumentOrder) {
  const json value = json::parse(
      R"({"ids": [1, 18446744073709551615], "a": {"b": 9223372036854775808}, "ok": -9223372036854775808})");
  std::vector<ParamProblem> problems;
  collect_out_of_range_integers(value, "p", problems);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], (ParamProblem{"p.a.b", "p.a.b integer is outside Tessel's exact signed 64-bit range", 3}));
  EXPECT_EQ(problems[1],
            (ParamProblem{"p.ids[1]", "p.ids[1] integer is outside Tessel's exact signed 64-bit range", 3}));
}

TEST(QueryParameterProblems, CarryTheReasonAndItsKind) {
  EXPECT_EQ(query_parameter_problem("$.n", ParamDecodeKind::IntegerOutOfRange),
            (std::vector<ParamProblem>{{"$.n", "Query parameter $.n integer is outside the signed 64-bit range", 3}}));
  EXPECT_EQ(query_parameter_problem("x", ParamDecodeKind::FloatOutOfRange),
            (std::vector<ParamProblem>{{"x", "Query parameter x number is outside the finite 64-bit float range", 2}}));
  EXPECT_EQ(query_parameter_problem("d", ParamDecodeKind::InvalidTaggedPayload),
            (std::vector<ParamProblem>{
                {"d", "Query parameter d is a tagged date, datetime, duration, point or float with an invalid payload",
                 2}}));
}

}  // namespace
}  // namespace tessel::param
