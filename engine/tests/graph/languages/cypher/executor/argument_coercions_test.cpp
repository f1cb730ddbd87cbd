/*
 * Checks how argument values are converted for Cypher functions, and the edit distance between two
 * texts. Two conversions to numbers are lenient and answer null for what they cannot convert,
 * while the integer argument check returns an error that names the value. The two integer routes
 * differ on purpose-built edge cases such as huge floats, NaN, fractional text and booleans, so a
 * change to one should not be assumed to suit the other. Most checks are tables of named cases run
 * through parameterized tests.
 */
#include "graph/languages/cypher/executor/expression/argument_coercions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "datatypes/value_test_support.hpp"
#include "executor_test_support.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

using cypher::testing::case_name;

using datatypes::testing::kNaN;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Shared by the integer and float suites. An expected null means that the input has no conversion;
// these functions have no error result to check.
struct CoercionCase {
  const char* name;
  Value input;
  Value expected;
};
void PrintTo(const CoercionCase& c, std::ostream* os) { *os << c.name; }

class ToInteger : public ::testing::TestWithParam<CoercionCase> {};

// Both sides are compared as debug text, so a mismatch prints the two values in readable form.
TEST_P(ToInteger, FollowsTheRuleOfTheKind) {
  EXPECT_EQ(datatypes::value_debug(coerce_to_integer(GetParam().input)), datatypes::value_debug(GetParam().expected));
}

// The float range is half open: -2^63 is the lowest integer and converts, while 2^63 is one past
// the largest and gives null. The largest integer as text must not go through a double, which
// would round 9223372036854775807 up to 2^63 and lose it. Text with a fraction or an exponent is
// still accepted, so "4.7" gives 4 and "1e3" gives 1000. Blanks are not trimmed, and a plus sign
// may not be followed by another sign.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ToInteger,
    ::testing::Values(
        CoercionCase{"float_truncates", Value::float64(3.99), Value::int64(3)},
        CoercionCase{"negative_float_truncates_up", Value::float64(-3.99), Value::int64(-3)},
        CoercionCase{"float_past_range", Value::float64(1e19), Value::null()},
        CoercionCase{"lowest_float_in_range", Value::float64(-9223372036854775808.0), Value::int64(kMin)},
        CoercionCase{"two_pow_63_is_past_range", Value::float64(9223372036854775808.0), Value::null()},
        CoercionCase{"nan", Value::float64(kNaN), Value::null()},
        CoercionCase{"decimal_text", Value::string("42"), Value::int64(42)},
        CoercionCase{"plus_sign", Value::string("+7"), Value::int64(7)},
        CoercionCase{"float_text", Value::string("4.7"), Value::int64(4)},
        CoercionCase{"exponent_text", Value::string("1e3"), Value::int64(1000)},
        CoercionCase{"largest_integer_text_exactly", Value::string("9223372036854775807"), Value::int64(kMax)},
        CoercionCase{"leading_blank", Value::string(" 42"), Value::null()},
        CoercionCase{"plus_minus", Value::string("+-1"), Value::null()},
        CoercionCase{"lone_sign", Value::string("-"), Value::null()},
        CoercionCase{"word", Value::string("abc"), Value::null()},
        CoercionCase{"infinity_text", Value::string("inf"), Value::null()},
        CoercionCase{"true", Value::boolean(true), Value::int64(1)},
        CoercionCase{"false", Value::boolean(false), Value::int64(0)},
        CoercionCase{"unique_id", Value::unique_id(9), Value::int64(9)},
        CoercionCase{"list", Value::list({Value::int64(1)}), Value::null()},
        CoercionCase{"null", Value::null(), Value::null()}),
    [](const auto& info) { return case_name(info.param.name); });

class ToFloat : public ::testing::TestWithParam<CoercionCase> {};

TEST_P(ToFloat, FollowsTheRuleOfTheKind) {
  EXPECT_EQ(datatypes::value_debug(coerce_to_float(GetParam().input)), datatypes::value_debug(GetParam().expected));
}

// The whole text has to be a number, so "2.5x" is null and not 2.5. A boolean has no float form,
// although the integer conversion turns it into 1 or 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ToFloat,
    ::testing::Values(CoercionCase{"integer", Value::int64(3), Value::float64(3.0)},
                      CoercionCase{"text", Value::string("2.5"), Value::float64(2.5)},
                      CoercionCase{"signed_exponent_text", Value::string("-1.5e2"), Value::float64(-150.0)},
                      CoercionCase{"word", Value::string("x"), Value::null()},
                      CoercionCase{"trailing_garbage", Value::string("2.5x"), Value::null()},
                      CoercionCase{"boolean", Value::boolean(true), Value::null()},
                      CoercionCase{"unique_id", Value::unique_id(4), Value::float64(4.0)}),
    [](const auto& info) { return case_name(info.param.name); });

TEST(ToString, PassesTextAndNullAndRendersTheRest) {
  EXPECT_EQ(coerce_to_string(Value::string("a")).as_string(), "a");
  EXPECT_TRUE(coerce_to_string(Value::null()).is_null());
  EXPECT_EQ(coerce_to_string(Value::int64(123)).as_string(), "123");
  EXPECT_EQ(coerce_to_string(Value::float64(3.0)).as_string(), "3.0");
  EXPECT_EQ(coerce_to_string(Value::boolean(false)).as_string(), "false");
}

// When an error text is given, the expected number is not looked at; those cases merely fill it
// with 0.
struct IntegerArgCase {
  const char* name;
  Value input;
  std::int64_t expected;
  const char* error;  // empty when the conversion succeeds
};
void PrintTo(const IntegerArgCase& c, std::ostream* os) { *os << c.name; }

class IntegerArg : public ::testing::TestWithParam<IntegerArgCase> {};

TEST_P(IntegerArg, ConvertsOrNamesTheValue) {
  const auto got = expect_integer_arg(GetParam().input);
  // An empty error text selects the success branch. The ASSERT in each branch ends the test before
  // the result is read as the wrong alternative.
  if (std::string(GetParam().error).empty()) {
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, GetParam().expected);
  } else {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), GetParam().error);
  }
}

// Stricter on text and looser on floats than coerce_to_integer. "1.5" is refused here but
// truncated to 1 there; 1e30 is clamped to the largest integer and NaN becomes 0, where the other
// gives null for both. A boolean is an error here and 1 or 0 there. Text is quoted in the message,
// while other kinds appear in their debug form.
INSTANTIATE_TEST_SUITE_P(
    Kinds, IntegerArg,
    ::testing::Values(IntegerArgCase{"integer", Value::int64(-5), -5, ""},
                      IntegerArgCase{"text", Value::string("12"), 12, ""},
                      IntegerArgCase{"fraction_text", Value::string("1.5"), 0, "Cannot convert '1.5' to integer"},
                      IntegerArgCase{"empty_text", Value::string(""), 0, "Cannot convert '' to integer"},
                      IntegerArgCase{"lone_sign", Value::string("+"), 0, "Cannot convert '+' to integer"},
                      IntegerArgCase{"huge_float_saturates", Value::float64(1e30), kMax, ""},
                      IntegerArgCase{"huge_negative_float_saturates", Value::float64(-1e30), kMin, ""},
                      IntegerArgCase{"nan_is_zero", Value::float64(kNaN), 0, ""},
                      IntegerArgCase{"float_truncates", Value::float64(-2.7), -2, ""},
                      IntegerArgCase{"null", Value::null(), 0, "Expected integer, got Null"},
                      IntegerArgCase{"boolean", Value::boolean(true), 0, "Expected integer, got Boolean(true)"}),
    [](const auto& info) { return case_name(info.param.name); });

struct DistanceCase {
  const char* name;
  const char* a;
  const char* b;
  std::uint64_t expected;
};
void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.name; }

class EditDistance : public ::testing::TestWithParam<DistanceCase> {};

// Each pair is measured both ways round, which catches an implementation that mixes up the two
// lengths or charges insertions and deletions differently.
TEST_P(EditDistance, CountsCharacterEdits) {
  EXPECT_EQ(edit_distance(GetParam().a, GetParam().b), GetParam().expected);
  EXPECT_EQ(edit_distance(GetParam().b, GetParam().a), GetParam().expected) << "the distance is symmetric";
}

// From "kitten" to "sitting" takes two replacements and one insertion, so 3; from "flaw" to "lawn"
// one deletion and one insertion, so 2. The accented letter takes two bytes but counts as one
// character: replacing it by "e" costs 1, and so does dropping it from the end, where counting
// bytes would give 2.
INSTANTIATE_TEST_SUITE_P(Texts, EditDistance,
                         ::testing::Values(DistanceCase{"kitten_sitting", "kitten", "sitting", 3},
                                           DistanceCase{"flaw_lawn", "flaw", "lawn", 2},
                                           DistanceCase{"empty_and_text", "", "abc", 3},
                                           DistanceCase{"equal", "same", "same", 0},
                                           DistanceCase{"accent_is_one_character", "\xC3\xA9", "e", 1},
                                           DistanceCase{"multibyte_prefix", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t", 1},
                                           DistanceCase{"disjoint", "abc", "xyz", 3}),
                         [](const auto& info) { return case_name(info.param.name); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::expression
