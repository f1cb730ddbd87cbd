// IN lists over literals: which values get an index, and the key each value is found by.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "graph/languages/cypher/parser/membership_set.hpp"
#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher {
namespace {

using datatypes::Value;

struct KeyCase {
  const char* name;
  Value value;
  std::optional<MembershipKey> key;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class MembershipKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MembershipKeyTest, KeysEqualNumbersAlike) { EXPECT_EQ(membership_key_of(GetParam().value), GetParam().key); }

MembershipKey int_key(std::int64_t n) { return MembershipKey{membership_key::Int{n}}; }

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

TEST(MembershipSet, EightValuesAreScannedNineAreIndexed) {
  std::vector<Value> values;
  for (int k = 0; k < 8; ++k) values.push_back(Value::int64(k));
  EXPECT_EQ(MembershipSet::from_values(values).index, nullptr);
  values.push_back(Value::int64(8));
  EXPECT_NE(MembershipSet::from_values(values).index, nullptr);
}

TEST(MembershipSet, IndexSortsValuesByKind) {
  const std::int64_t big = std::int64_t{1} << 53;
  const MembershipSet set = MembershipSet::from_values(
      {Value::int64(1), Value::float64(2.0), Value::float64(2.5), Value::string("x"), Value::boolean(true),
       Value::null(), Value::int64(big), Value::string("[\"y\"]"), Value::string("2020-01-02"),
       Value::date(datatypes::Date{3}), Value::point(1.0, 1.0), Value::float64(std::nan(""))});
  ASSERT_NE(set.index, nullptr);
  const MembershipIndex& index = *set.index;
  EXPECT_TRUE(set.has_null);
  EXPECT_TRUE(index.scalars.contains(int_key(1)));
  EXPECT_TRUE(index.scalars.contains(int_key(2)));
  EXPECT_TRUE(index.scalars.contains(MembershipKey{membership_key::Float{std::bit_cast<std::uint64_t>(2.5)}}));
  EXPECT_TRUE(index.scalars.contains(MembershipKey{membership_key::Bool{true}}));
  // Beyond 2^53 a number may equal a member of the other kind without sharing its key: keyed and kept aside.
  EXPECT_TRUE(index.scalars.contains(int_key(big)));
  EXPECT_EQ(index.residual, (std::vector<Value>{Value::int64(big), Value::point(1.0, 1.0)}));
  // A one-element list written as text also stands for its element.
  EXPECT_TRUE(index.strings.contains("x"));
  EXPECT_TRUE(index.strings.contains("[\"y\"]"));
  EXPECT_TRUE(index.strings.contains("y"));
  EXPECT_EQ(index.temporal_strings, std::vector<Value>{Value::string("2020-01-02")});
  EXPECT_EQ(index.temporals, std::vector<Value>{Value::date(datatypes::Date{3})});
  // Nulls and NaN are in no collection: 6 keys (the date's among them), 4 strings (the inner one included).
  EXPECT_EQ(index.scalars.size(), 6u);
  EXPECT_EQ(index.strings.size(), 4u);
}

TEST(MembershipSet, CopiesShareTheIndexAndCompareByValues) {
  std::vector<Value> values;
  for (int k = 0; k < 9; ++k) values.push_back(Value::int64(k));
  const MembershipSet a = MembershipSet::from_values(values);
  const MembershipSet b = a;
  EXPECT_EQ(a.index.get(), b.index.get());
  EXPECT_EQ(a, MembershipSet::from_values(values));
  values.back() = Value::int64(99);
  EXPECT_NE(a, MembershipSet::from_values(values));
}

struct MatcherRenderCase {
  const char* name;
  PropertyMatcher matcher;
  const char* rendered;
};

void PrintTo(const MatcherRenderCase& c, std::ostream* os) { *os << c.name; }

class MatcherRenderingTest : public ::testing::TestWithParam<MatcherRenderCase> {};

TEST_P(MatcherRenderingTest, RendersFormAndFields) {
  EXPECT_EQ(render_property_matcher(GetParam().matcher), GetParam().rendered);
}

INSTANTIATE_TEST_SUITE_P(
    Cypher, MatcherRenderingTest,
    ::testing::Values(
        MatcherRenderCase{"greater_than", PropertyMatcher{matcher::GreaterThan{Value::int64(3)}}, "GreaterThan(Int64(3))"},
        MatcherRenderCase{"less_or_equal", PropertyMatcher{matcher::LessOrEqual{Value::float64(1.5)}},
                          "LessOrEqual(Float64(1.5))"},
        MatcherRenderCase{"range",
                          PropertyMatcher{matcher::Range{Value::int64(1), true, Value::int64(5), false}},
                          "Range { lower: Int64(1), lower_inclusive: true, upper: Int64(5), upper_inclusive: false }"},
        MatcherRenderCase{"starts_with", PropertyMatcher{matcher::StartsWith{"a"}}, "StartsWith(\"a\")"},
        MatcherRenderCase{"contains", PropertyMatcher{matcher::Contains{"b"}}, "Contains(\"b\")"},
        MatcherRenderCase{"ends_with", PropertyMatcher{matcher::EndsWith{"c"}}, "EndsWith(\"c\")"},
        MatcherRenderCase{"null_or", PropertyMatcher{matcher::NullOr{PropertyMatcher{matcher::Equals{Value::int64(5)}}}},
                          "NullOr(Equals(Int64(5)))"},
        MatcherRenderCase{"small_in",
                          PropertyMatcher{matcher::In{MembershipSet::from_values({Value::int64(1), Value::null()})}},
                          "In(MembershipSet { values: [Int64(1), Null], has_null: true, index: None })"},
        MatcherRenderCase{"indexed_in",
                          PropertyMatcher{matcher::In{MembershipSet::from_values(std::vector<Value>(9, Value::boolean(true)))}},
                          "In(MembershipSet { values: [Boolean(true), Boolean(true), Boolean(true), Boolean(true), "
                          "Boolean(true), Boolean(true), Boolean(true), Boolean(true), Boolean(true)], has_null: false, "
                          "index: Some(MembershipIndex { scalars: {Bool(true)}, strings: {}, residual: [], "
                          "temporal_strings: [], temporals: [] }) })"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::languages::cypher
