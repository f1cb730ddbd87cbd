// IN lists over literals: which values get an index, and the key each value is found by.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/expression/value_operators.hpp"
#include "graph/languages/cypher/plan/membership_contains.hpp"
#include "graph/languages/cypher/plan/membership_set.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/element_conditions.hpp"

namespace tessel::graph::languages::cypher {
namespace {

using datatypes::Value;

// An empty key means that the value cannot be looked up among the scalar keys.
struct KeyCase {
  const char* name;
  Value value;
  std::optional<MembershipKey> key;
};

// GoogleTest calls this to show the parameter in failure messages, so a case appears by its name.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class MembershipKeyTest : public ::testing::TestWithParam<KeyCase> {};

// Comparing the optionals also covers values without a key: two empty optionals are equal, and an
// empty one never equals a filled one.
TEST_P(MembershipKeyTest, KeysEqualNumbersAlike) { EXPECT_EQ(membership_key_of(GetParam().value), GetParam().key); }

MembershipKey int_key(std::int64_t n) { return MembershipKey{membership_key::Int{n}}; }

// Numbers that compare equal should meet under one key: 2 and 2.0 both give Int 2, and -0.0 gives
// Int 0. From 2^53 upwards a float keys its bits even when it is integral. A date takes the key of
// its midnight timestamp. For the time, 3,600,000,000,000 ns is one hour, and subtracting the
// offset of 3600 s leaves 0. The names are used unchanged as test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cypher, MembershipKeyTest,
    ::testing::Values(
        KeyCase{"integer", Value::int64(2), int_key(2)},
        KeyCase{"integral_float_shares_the_integer_key", Value::float64(2.0), int_key(2)},
        KeyCase{"unique_id_widens", Value::unique_id(7), int_key(7)},
        KeyCase{"fraction_keys_its_bits", Value::float64(2.5),
                MembershipKey{membership_key::Float{std::bit_cast<std::uint64_t>(2.5)}}},
        KeyCase{"negative_zero_is_zero", Value::float64(-0.0), int_key(0)},
        KeyCase{"float_at_two_to_53_keys_its_bits", Value::float64(9007199254740992.0),
                MembershipKey{membership_key::Float{std::bit_cast<std::uint64_t>(9007199254740992.0)}}},
        KeyCase{"nan_has_no_key", Value::float64(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        KeyCase{"null_has_no_key", Value::null(), std::nullopt},
        KeyCase{"boolean", Value::boolean(true), MembershipKey{membership_key::Bool{true}}},
        KeyCase{"string_is_not_a_scalar_key", Value::string("x"), std::nullopt},
        KeyCase{"date_at_midnight", Value::date(datatypes::Date{10}),
                MembershipKey{membership_key::Timestamp{{datatypes::Date{10}, 0, 0}}}},
        KeyCase{"local_time", Value::local_time(5), MembershipKey{membership_key::LocalTime{5}}},
        KeyCase{"time_normalised_to_utc", Value::time(datatypes::TimeWithOffset{3'600'000'000'000, 3600}),
                MembershipKey{membership_key::Time{0}}},
        KeyCase{"point_has_no_key", Value::point(1.0, 2.0), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins both sides of the boundary: values 0 to 7 leave the index null, and adding 8 as the ninth
// value creates it.
TEST(MembershipSet, EightValuesAreScannedNineAreIndexed) {
  std::vector<Value> values;
  for (int k = 0; k < 8; ++k) values.push_back(Value::int64(k));
  EXPECT_EQ(MembershipSet::from_values(values).index, nullptr);
  values.push_back(Value::int64(8));
  EXPECT_NE(MembershipSet::from_values(values).index, nullptr);
}

TEST(MembershipSet, IndexSortsValuesByKind) {
  // 2^53 is where doubles stop telling neighbouring integers apart, so this value exercises the
  // special handling of large numbers.
  const std::int64_t big = std::int64_t{1} << 53;
  // Twelve values are enough to get an index, and between them they reach each of its collections
  // as well as the null flag.
  const MembershipSet set = MembershipSet::from_values(
      {Value::int64(1), Value::float64(2.0), Value::float64(2.5), Value::string("x"), Value::boolean(true),
       Value::null(), Value::int64(big), Value::string("[\"y\"]"), Value::string("2020-01-02"),
       Value::date(datatypes::Date{3}), Value::point(1.0, 1.0), Value::float64(std::nan(""))});
  // Must stop the test on failure, since the index is dereferenced next.
  ASSERT_NE(set.index, nullptr);
  const MembershipIndex& index = *set.index;
  EXPECT_TRUE(set.has_null);
  EXPECT_TRUE(index.scalars.contains(int_key(1)));
  // The member was written as the float 2.0 but is found under the integer key.
  EXPECT_TRUE(index.scalars.contains(int_key(2)));
  EXPECT_TRUE(index.scalars.contains(MembershipKey{membership_key::Float{std::bit_cast<std::uint64_t>(2.5)}}));
  EXPECT_TRUE(index.scalars.contains(MembershipKey{membership_key::Bool{true}}));
  // Beyond 2^53 a number may equal a member of the other kind without sharing its key: keyed and kept aside.
  EXPECT_TRUE(index.scalars.contains(int_key(big)));
  // The point is here because it has no key at all, the large integer in addition to its key.
  // Order follows the input.
  EXPECT_EQ(index.residual, (std::vector<Value>{Value::int64(big), Value::point(1.0, 1.0)}));
  // A one-element list written as text also stands for its element.
  EXPECT_TRUE(index.strings.contains("x"));
  // The text itself stays findable next to its inner element, so ["y"] contributes two strings.
  EXPECT_TRUE(index.strings.contains("[\"y\"]"));
  EXPECT_TRUE(index.strings.contains("y"));
  // A text that reads as a date is listed here as well as among the strings.
  EXPECT_EQ(index.temporal_strings, std::vector<Value>{Value::string("2020-01-02")});
  // The date is listed here besides having its timestamp key among the scalars.
  EXPECT_EQ(index.temporals, std::vector<Value>{Value::date(datatypes::Date{3})});
  // Nulls and NaN are in no collection: 6 keys (the date's among them), 4 strings (the inner one included).
  EXPECT_EQ(index.scalars.size(), 6u);
  // The six scalar keys are 1, 2, the bits of 2.5, true, 2^53 and the date's midnight. The four
  // strings are x, ["y"], y and 2020-01-02.
  EXPECT_EQ(index.strings.size(), 4u);
}

// Copying a set does not rebuild its index. Equality must not rest on the index pointer, because a
// set built separately from the same values has to compare equal.
TEST(MembershipSet, CopiesShareTheIndexAndCompareByValues) {
  std::vector<Value> values;
  for (int k = 0; k < 9; ++k) values.push_back(Value::int64(k));
  const MembershipSet a = MembershipSet::from_values(values);
  const MembershipSet b = a;
  EXPECT_EQ(a.index.get(), b.index.get());
  EXPECT_EQ(a, MembershipSet::from_values(values));
  // Changes one value and keeps the count at nine, so a comparison of sizes alone would not
  // notice.
  values.back() = Value::int64(99);
  EXPECT_NE(a, MembershipSet::from_values(values));
}

// ---- membership answers: the indexed road against a comparison with every member ----

struct ContainsCase {
  // The expected answer has three states: true, false, and empty for Cypher's null, when a
  // comparison with null leaves the question open.
  const char* name;
  Value probe;
  std::vector<Value> members;
  std::optional<bool> expected;  // none: null
};

void PrintTo(const ContainsCase& c, std::ostream* os) { *os << c.name; }

class MembershipContainsTest : public ::testing::TestWithParam<ContainsCase> {};

// Members that equal none of the probes below, enough to push any list past the scan limit.
std::vector<Value> padded(std::vector<Value> members) {
  // The loop runs up to and including kScanLimit, adding one more text than the limit, so even a
  // single member ends up in an indexed set. The padding holds no null, which would turn a false
  // answer into null.
  for (int k = 0; k <= static_cast<int>(MembershipSet::kScanLimit); ++k)
    members.push_back(Value::string("padding-" + std::to_string(k)));
  return members;
}

// Puts the same question four ways: a scan of the members, a set built from them, an indexed set
// of the padded members, and a scan of that padded list. The last one shows that the padding
// itself does not alter the answer.
TEST_P(MembershipContainsTest, AnswersAsTheScanDoes) {
  const ContainsCase& c = GetParam();
  // The scan of the executor's IN over a written list is the reference.
  EXPECT_EQ(executor::expression::value_in_list(c.probe, c.members), c.expected);
  const MembershipSet small = MembershipSet::from_values(c.members);
  EXPECT_EQ(membership_contains(small, c.probe), c.expected);
  // Padding would change the question for an empty list: a null probe gives false against no
  // members, but null once there are members to compare with.
  if (c.members.empty()) return;
  const MembershipSet large = MembershipSet::from_values(padded(c.members));
  ASSERT_NE(large.index, nullptr);
  EXPECT_EQ(membership_contains(large, c.probe), c.expected);
  EXPECT_EQ(executor::expression::value_in_list(c.probe, large.values), c.expected);
}

Value list_of(std::vector<Value> items) { return Value::list(std::move(items)); }

// Day 18262 counted from 1970-01-01: 50 years of 365 days plus 12 leap days. It must agree with
// the text 2020-01-01 used in the cases below.
const datatypes::Date kNewYear2020{18262};
const std::int64_t kTwo53 = std::int64_t{1} << 53;
// A power of two, so the double holds it exactly and the cast in the cases below loses nothing.
const std::int64_t kTwo60 = std::int64_t{1} << 60;

// The close-float case guards against comparing through double: 2^53 + 1 rounds to 2^53 there and
// would look equal. A null inside a list member also leaves the answer open: [1, 2] against [1,
// null] agrees on the first item and cannot decide the second. NaN is not found even beside
// another NaN, and the answer is false rather than null.
INSTANTIATE_TEST_SUITE_P(
    Cypher, MembershipContainsTest,
    ::testing::Values(
        ContainsCase{"text_found", Value::string("b"), {Value::string("a"), Value::string("b")}, true},
        ContainsCase{"text_missing", Value::string("z"), {Value::string("a"), Value::string("b")}, false},
        ContainsCase{"null_probe_is_null", Value::null(), {Value::string("a")}, std::nullopt},
        ContainsCase{"empty_list_holds_not_even_null", Value::null(), {}, false},
        ContainsCase{"miss_beside_a_null_member_is_null", Value::string("z"), {Value::string("a"), Value::null()},
                     std::nullopt},
        ContainsCase{"hit_beside_a_null_member_is_true", Value::string("a"), {Value::null(), Value::string("a")}, true},
        ContainsCase{"integer_finds_equal_float", Value::int64(1), {Value::float64(1.0)}, true},
        ContainsCase{"float_finds_equal_integer", Value::float64(2.0), {Value::int64(1), Value::int64(2)}, true},
        ContainsCase{"fraction_finds_no_integer", Value::float64(1.5), {Value::int64(1), Value::int64(2)}, false},
        ContainsCase{"negative_zero_finds_zero", Value::float64(-0.0), {Value::int64(0)}, true},
        ContainsCase{"unique_id_finds_integer", Value::unique_id(7), {Value::int64(7)}, true},
        ContainsCase{"text_is_not_a_number", Value::string("1"), {Value::int64(1)}, false},
        ContainsCase{"number_is_not_a_text", Value::int64(1), {Value::string("1")}, false},
        ContainsCase{"large_integer_finds_equal_float", Value::int64(kTwo60),
                     {Value::float64(static_cast<double>(kTwo60))}, true},
        ContainsCase{"large_float_finds_equal_integer", Value::float64(static_cast<double>(kTwo60)),
                     {Value::int64(kTwo60)}, true},
        ContainsCase{"integer_beside_a_close_float", Value::int64(kTwo53 + 1),
                     {Value::float64(static_cast<double>(kTwo53))}, false},
        ContainsCase{"nan_is_never_found", Value::float64(std::nan("")), {Value::float64(std::nan("")), Value::int64(1)},
                     false},
        ContainsCase{"boolean", Value::boolean(true), {Value::boolean(false), Value::boolean(true)}, true},
        ContainsCase{"list_member", list_of({Value::int64(1), Value::int64(2)}),
                     {list_of({Value::int64(1), Value::float64(2.0)})}, true},
        ContainsCase{"list_against_a_list_with_null_is_null", list_of({Value::int64(1), Value::int64(2)}),
                     {list_of({Value::int64(1), Value::null()})}, std::nullopt},
        ContainsCase{"map_member", Value::map(datatypes::PropMap::from_entries({{"a", Value::int64(1)}})),
                     {Value::map(datatypes::PropMap::from_entries({{"a", Value::float64(1.0)}}))}, true},
        ContainsCase{"text_reads_as_a_date_member", Value::string("2020-01-01"), {Value::date(kNewYear2020)}, true},
        ContainsCase{"date_finds_a_text_member", Value::date(kNewYear2020), {Value::string("2020-01-01")}, true},
        ContainsCase{"midnight_finds_the_date", Value::timestamp({kNewYear2020, 0, 0}), {Value::date(kNewYear2020)},
                     true},
        ContainsCase{"one_element_list_text_finds_its_element", Value::string("[\"abc\"]"), {Value::string("abc")},
                     true},
        ContainsCase{"element_finds_a_one_element_list_text", Value::string("abc"), {Value::string("[\"abc\"]")},
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// Pairs a condition with the exact text expected for it, so any change to the rendered form shows
// up here.
struct MatcherRenderCase {
  const char* name;
  ElementCondition condition;
  const char* rendered;
};

void PrintTo(const MatcherRenderCase& c, std::ostream* os) { *os << c.name; }

class MatcherRenderingTest : public ::testing::TestWithParam<MatcherRenderCase> {};

TEST_P(MatcherRenderingTest, RendersFormAndFields) {
  std::string rendered;
  put(rendered, GetParam().condition);
  EXPECT_EQ(rendered, GetParam().rendered);
}

// The small set renders its index as None. The indexed one repeats true nine times, just past the
// scan limit: values keeps the duplicates, while scalars holds the one key they share. Text is
// rendered in quotes, and numbers carry their kind, which keeps Int64(1) apart from Float64(1.0).
INSTANTIATE_TEST_SUITE_P(
    Cypher, MatcherRenderingTest,
    ::testing::Values(
        MatcherRenderCase{"greater_than", ElementCondition{condition::GreaterThan{Value::int64(3)}}, "GreaterThan(Int64(3))"},
        MatcherRenderCase{"less_or_equal", ElementCondition{condition::LessOrEqual{Value::float64(1.5)}},
                          "LessOrEqual(Float64(1.5))"},
        MatcherRenderCase{"range",
                          ElementCondition{condition::Range{Value::int64(1), true, Value::int64(5), false}},
                          "Range { lower: Int64(1), lower_inclusive: true, upper: Int64(5), upper_inclusive: false }"},
        MatcherRenderCase{"starts_with", ElementCondition{condition::StartsWith{"a"}}, "StartsWith(\"a\")"},
        MatcherRenderCase{"contains", ElementCondition{condition::Contains{"b"}}, "Contains(\"b\")"},
        MatcherRenderCase{"ends_with", ElementCondition{condition::EndsWith{"c"}}, "EndsWith(\"c\")"},
        MatcherRenderCase{"null_or", ElementCondition{condition::NullOr{ElementCondition{condition::Equals{Value::int64(5)}}}},
                          "NullOr(Equals(Int64(5)))"},
        MatcherRenderCase{"small_in",
                          ElementCondition{condition::In{MembershipSet::from_values({Value::int64(1), Value::null()})}},
                          "In(MembershipSet { values: [Int64(1), Null], has_null: true, index: None })"},
        MatcherRenderCase{"indexed_in",
                          ElementCondition{condition::In{MembershipSet::from_values(std::vector<Value>(9, Value::boolean(true)))}},
                          "In(MembershipSet { values: [Boolean(true), Boolean(true), Boolean(true), Boolean(true), "
                          "Boolean(true), Boolean(true), Boolean(true), Boolean(true), Boolean(true)], has_null: false, "
                          "index: Some(MembershipIndex { scalars: {Bool(true)}, strings: {}, residual: [], "
                          "temporal_strings: [], temporals: [] }) })"}),
    [](const auto& info) { return std::string(info.param.name); });


// The rendering of an index is compared to tell whether a planning pass changed a step, so it must not
// depend on where a set's tables happen to lie in memory: many equal sets, alive together so that their
// tables spread over many pages, all render alike.
struct IndexOrderCase {
  const char* name;
  // A plain function pointer; the lambdas in the table convert to it because they capture nothing.
  Value (*member)(int);
};

class MembershipIndexRenderingOrder : public ::testing::TestWithParam<IndexOrderCase> {};

TEST_P(MembershipIndexRenderingOrder, EqualSetsRenderAlikeWhereverTheirTablesLie) {
  std::vector<Value> values;
  // Twelve distinct members are past the scan limit, so the sets carry an index with several
  // entries whose order could vary.
  for (int k = 0; k < 12; ++k) values.push_back(GetParam().member(k));
  std::vector<MembershipSet> sets;
  // The 1024-byte blocks are allocated between the sets and stay alive with them, pushing later
  // tables to other addresses. Freeing them inside the loop would let the allocator hand the same
  // memory out again.
  std::vector<std::unique_ptr<char[]>> spacers;
  for (int i = 0; i < 256; ++i) {
    sets.push_back(MembershipSet::from_values(values));
    spacers.push_back(std::make_unique<char[]>(1024));
  }
  std::string first;
  put(first, sets.front());
  // Without an index in the text the comparison below would pass while proving nothing about table
  // order.
  ASSERT_NE(first.find("index: Some(MembershipIndex"), std::string::npos) << first;
  for (const MembershipSet& set : sets) {
    // A fresh string for each set, so that no earlier rendering is left in it.
    std::string text;
    put(text, set);
    // Stops at the first difference instead of reporting up to 255 similar failures.
    ASSERT_EQ(text, first);
  }
}

// Integers land in the scalar table and texts in the string table, so the ordering of both is
// tested.
INSTANTIATE_TEST_SUITE_P(
    Members, MembershipIndexRenderingOrder,
    ::testing::Values(IndexOrderCase{"integers", [](int k) { return Value::int64(k); }},
                      IndexOrderCase{"strings", [](int k) { return Value::string("s" + std::to_string(k)); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::languages::cypher
