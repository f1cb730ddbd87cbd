/*
 * Pins three ways of comparing Values that disagree on purpose about null and NaN.
 * cypher_order_cmp is a total order for sorting, value_equals is a yes or no in which null equals
 * nothing, and the value_ternary functions can also answer null. value_list_partial_cmp shows how
 * a null inside a list leaves the order open. Most checks are tables of value pairs, and the
 * tables for order and equality run each pair in both directions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "datatypes/cypher_compare.hpp"
#include "datatypes/value_test_support.hpp"
#include "datatypes/value_text.hpp"
#include "support/param_names.hpp"

namespace tessel::datatypes {
namespace {

using testing::at;
using testing::map_of;
using testing::ymd;

using testing::kNaN;

// The expected result is for a against b; the test derives the one for b against a.
struct OrderCase {
  const char* name;
  Value a;
  Value b;
  std::weak_ordering expected;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class CypherOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CypherOrder, ComparesAcrossKindsByValue) {
  EXPECT_EQ(cypher_order_cmp(GetParam().a, GetParam().b), GetParam().expected);
  // Putting 0 on the left reverses an ordering: less becomes greater, and equivalent stays as it
  // is. Each row thus also proves that swapping the operands swaps the answer.
  EXPECT_EQ(cypher_order_cmp(GetParam().b, GetParam().a), 0 <=> GetParam().expected);
}

// Integers and doubles are compared without rounding the integer. The literal
// 9223372036854775807.0 is stored as 2^63, one above the largest int64, so that row is less;
// converting the integer to double would make the two equal. The smallest int64 is exactly -2^63
// and therefore equivalent to its double. The unique id 4294967295 stays above -1, although the
// two share the same 32 bits. NaN comes after the number 5, and two nulls are equivalent here,
// unlike under value_equals.
INSTANTIATE_TEST_SUITE_P(
    Pairs, CypherOrder,
    ::testing::Values(
        OrderCase{"int_vs_float", Value::int64(2), Value::float64(1.5), std::weak_ordering::greater},
        OrderCase{"equal_int_float", Value::int64(3), Value::float64(3.0), std::weak_ordering::equivalent},
        OrderCase{"fraction_up", Value::int64(3), Value::float64(3.5), std::weak_ordering::less},
        OrderCase{"fraction_down", Value::int64(-3), Value::float64(-3.5), std::weak_ordering::greater},
        OrderCase{"max_int_vs_9_3e18", Value::int64(std::numeric_limits<std::int64_t>::max()), Value::float64(9.3e18),
                  std::weak_ordering::less},
        OrderCase{"near_2_63", Value::int64(std::numeric_limits<std::int64_t>::max()),
                  Value::float64(9223372036854775807.0), std::weak_ordering::less},
        OrderCase{"min_int_vs_float", Value::int64(std::numeric_limits<std::int64_t>::min()),
                  Value::float64(-9223372036854775808.0), std::weak_ordering::equivalent},
        OrderCase{"int_vs_nan", Value::int64(5), Value::float64(kNaN), std::weak_ordering::less},
        OrderCase{"uid_vs_int", Value::unique_id(4294967295u), Value::int64(-1), std::weak_ordering::greater},
        OrderCase{"map_first", Value::map({}), Value::node({}), std::weak_ordering::less},
        OrderCase{"null_last", Value::int64(1), Value::null(), std::weak_ordering::less},
        OrderCase{"null_null", Value::null(), Value::null(), std::weak_ordering::equivalent},
        OrderCase{"date_eq_midnight", Value::date(ymd(2024, 5, 1)), Value::timestamp(at(2024, 5, 1)),
                  std::weak_ordering::equivalent},
        OrderCase{"date_before_one_second", Value::date(ymd(2024, 5, 1)), Value::timestamp(at(2024, 5, 1, 0, 0, 1)),
                  std::weak_ordering::less},
        OrderCase{"timestamp_as_utc", Value::timestamp(at(2024, 5, 1, 10)),
                  Value::zoned({at(2024, 5, 1, 10), ZoneId{464}, 7200}), std::weak_ordering::equivalent},
        OrderCase{"list_elementwise_cypher", Value::list({Value::int64(1)}), Value::list({Value::float64(1.5)}),
                  std::weak_ordering::less},
        OrderCase{"map_values_cypher", Value::map(map_of({{"a", Value::int64(2)}})),
                  Value::map(map_of({{"a", Value::float64(1.5)}})), std::weak_ordering::greater}),
    test_support::CaseName{});

TEST(CypherOrder, SortingPutsMapsFirstAndNullLast) {
  std::vector<Value> values = {Value::null(), Value::int64(1), Value::string("a"), Value::map({}),
                               Value::list({}), Value::boolean(true), Value::date(ymd(2024, 1, 1))};
  // std::sort needs a strict weak ordering, so the comparator asks for less than zero; accepting
  // equal values as well would break that requirement. The input has one value of each kind, so
  // the order of ties, which std::sort does not keep, cannot affect the result.
  std::sort(values.begin(), values.end(), [](const Value& a, const Value& b) { return cypher_order_cmp(a, b) < 0; });
  std::string kinds;
  // Each name is followed by a space, hence the one at the end of the expected text. The date
  // appears under the kind name DateTime.
  for (const Value& v : values) kinds += std::string(value_kind_name(v.kind())) + " ";
  EXPECT_EQ(kinds, "Map List DateTime String Boolean Int64 Null ");
}

struct EqualsCase {
  const char* name;
  Value a;
  Value b;
  bool equal;
};

void PrintTo(const EqualsCase& c, std::ostream* os) { *os << c.name; }

// These rows give a plain bool, so a comparison with null comes out as false and not as unknown.
class CypherEquality : public ::testing::TestWithParam<EqualsCase> {};

TEST_P(CypherEquality, Symmetric) {
  // Both directions are checked because many pairs mix kinds, such as text with a date, and either
  // side may be the one that has to be converted.
  EXPECT_EQ(value_equals(GetParam().a, GetParam().b), GetParam().equal);
  EXPECT_EQ(value_equals(GetParam().b, GetParam().a), GetParam().equal);
}

// Text equals a date when it can be read as that day: 2024-05-01, 20240501 and 05/01/2024 all
// match, while "soon" is simply unequal and no error. A date stands for its midnight, so one
// second past it is unequal. The text `["a"]` equals the plain string a. A node reference equals
// the node with the same id, 4. NaN and null differ even from themselves, and a list that holds
// null is unequal to its twin.
INSTANTIATE_TEST_SUITE_P(
    Pairs, CypherEquality,
    ::testing::Values(
        EqualsCase{"null_null", Value::null(), Value::null(), false},
        EqualsCase{"int_float", Value::int64(1), Value::float64(1.0), true},
        EqualsCase{"uid_int", Value::unique_id(1), Value::int64(1), true},
        EqualsCase{"neg_int_uid", Value::int64(-1), Value::unique_id(4294967295u), false},
        EqualsCase{"nan_nan", Value::float64(kNaN), Value::float64(kNaN), false},
        EqualsCase{"float_fraction", Value::int64(1), Value::float64(1.5), false},
        EqualsCase{"text_date", Value::string("2024-05-01"), Value::date(ymd(2024, 5, 1)), true},
        EqualsCase{"text_date_compact", Value::string("20240501"), Value::date(ymd(2024, 5, 1)), true},
        EqualsCase{"text_date_us", Value::string("05/01/2024"), Value::date(ymd(2024, 5, 1)), true},
        EqualsCase{"text_timestamp", Value::string("2024-05-01T10:00:00"), Value::timestamp(at(2024, 5, 1, 10)), true},
        EqualsCase{"text_bad", Value::string("soon"), Value::date(ymd(2024, 5, 1)), false},
        EqualsCase{"wrapped_text", Value::string("[\"a\"]"), Value::string("a"), true},
        EqualsCase{"date_midnight", Value::date(ymd(2024, 5, 1)), Value::timestamp(at(2024, 5, 1)), true},
        EqualsCase{"date_not_midnight", Value::date(ymd(2024, 5, 1)), Value::timestamp(at(2024, 5, 1, 0, 0, 1)), false},
        EqualsCase{"node_ref_node", Value::node_ref(4), Value::node({4, {}, {}}), true},
        EqualsCase{"lists_numeric", Value::list({Value::int64(1)}), Value::list({Value::float64(1.0)}), true},
        EqualsCase{"lists_with_null", Value::list({Value::null()}), Value::list({Value::null()}), false},
        EqualsCase{"lists_first_false", Value::list({Value::null(), Value::int64(1)}),
                   Value::list({Value::null(), Value::int64(2)}), false}),
    test_support::CaseName{});

// Elements are compared from the left and the first difference decides. [1, null] is less than [2,
// 0] because 1 and 2 settle it; against [1, 0] the first elements tie, the null is reached and the
// result is unordered. When one list is the beginning of the other, the longer one is greater, as
// [1, 2] is against [1].
TEST(ListPartialCmp, NullsMakeTheOrderUndefinedOnlyWhenReached) {
  auto list = [](std::initializer_list<Value> v) { return Value::List(v); };
  EXPECT_EQ(value_list_partial_cmp(list({Value::int64(1), Value::null()}), list({Value::int64(2), Value::int64(0)})),
            std::partial_ordering::less);
  EXPECT_EQ(value_list_partial_cmp(list({Value::int64(1), Value::null()}), list({Value::int64(1), Value::int64(0)})),
            std::partial_ordering::unordered);
  EXPECT_EQ(value_list_partial_cmp(list({Value::null()}), list({Value::int64(1)})), std::partial_ordering::unordered);
  EXPECT_EQ(value_list_partial_cmp(list({Value::int64(1), Value::int64(2)}), list({Value::int64(1)})),
            std::partial_ordering::greater);
}

struct TernaryCase {
  const char* name;
  Value left;
  Value right;
  // An empty optional stands for the null answer, which is distinct from false. The order of the
  // four members is the order of the values in each row.
  std::optional<bool> gt, ge, lt, le;
};

void PrintTo(const TernaryCase& c, std::ostream* os) { *os << c.name; }

class TernaryOrdering : public ::testing::TestWithParam<TernaryCase> {};

// The four functions are checked separately because none can be derived from another by negation:
// with NaN all four are false, and with a string against an integer all four are null.
TEST_P(TernaryOrdering, FourComparisons) {
  const auto& c = GetParam();
  EXPECT_EQ(value_ternary_gt(c.left, c.right), c.gt);
  EXPECT_EQ(value_ternary_ge(c.left, c.right), c.ge);
  EXPECT_EQ(value_ternary_lt(c.left, c.right), c.lt);
  EXPECT_EQ(value_ternary_le(c.left, c.right), c.le);
}

// A default-constructed optional is empty, so this is the null answer in the rows below.
const std::optional<bool> kNull;

// NaN against a number or itself answers false four times, while kinds that have no order between
// them, and two durations even when they differ, answer null. A bare null on the left counts as
// below 1, the opposite of cypher_order_cmp, which puts null last. Inside lists a null gives null
// only when it is reached: [1, null] against [2, 0] is already decided by the first elements. Text
// is read as a date when it meets one, so "2024-05-02" is greater than 1 May 2024.
INSTANTIATE_TEST_SUITE_P(
    Pairs, TernaryOrdering,
    ::testing::Values(
        TernaryCase{"int_gt_float", Value::int64(3), Value::float64(2.5), true, true, false, false},
        TernaryCase{"nan_vs_int", Value::float64(kNaN), Value::int64(1), false, false, false, false},
        TernaryCase{"float_vs_nan", Value::float64(1.5), Value::float64(kNaN), false, false, false, false},
        TernaryCase{"nan_vs_float", Value::float64(kNaN), Value::float64(1.5), false, false, false, false},
        TernaryCase{"int_vs_nan", Value::int64(1), Value::float64(kNaN), false, false, false, false},
        TernaryCase{"nan_vs_nan", Value::float64(kNaN), Value::float64(kNaN), false, false, false, false},
        TernaryCase{"string_vs_int", Value::string("a"), Value::int64(1), kNull, kNull, kNull, kNull},
        TernaryCase{"equal_strings", Value::string("a"), Value::string("a"), false, true, false, true},
        TernaryCase{"lists_less", Value::list({Value::int64(1), Value::int64(2)}),
                    Value::list({Value::int64(1), Value::int64(3)}), false, false, true, true},
        TernaryCase{"lists_null", Value::list({Value::int64(1), Value::null()}),
                    Value::list({Value::int64(1), Value::int64(0)}), kNull, kNull, kNull, kNull},
        TernaryCase{"lists_decided_before_null", Value::list({Value::int64(1), Value::null()}),
                    Value::list({Value::int64(2), Value::int64(0)}), false, false, true, true},
        TernaryCase{"null_left", Value::null(), Value::int64(1), false, false, true, true},
        TernaryCase{"durations", Value::duration({1, 0, 0, 0}), Value::duration({0, 0, 0, 0}), kNull, kNull, kNull,
                    kNull},
        TernaryCase{"text_vs_date", Value::string("2024-05-02"), Value::date(ymd(2024, 5, 1)), true, true, false,
                    false}),
    test_support::CaseName{});

}  // namespace
}  // namespace tessel::datatypes
