/*
 * Checks that ordering, equality and the two hash functions over Value agree with one another. The
 * order tests compare pairs with cmp or ==, and where two differently stored values count as equal
 * they also require equal hashes. The later tests exercise the hasher directly, then values whose
 * hashes must differ, then graph elements built separately and held in containers. A change to
 * what equality ignores therefore needs the same change in both hash functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "datatypes/value.hpp"
#include "datatypes/value_hash.hpp"
#include "datatypes/value_test_support.hpp"

namespace tessel::datatypes {
namespace {

using testing::kNaN;

// The time of day is given as seconds after midnight. The date has to exist in the calendar,
// because the result of date_from_ymd is dereferenced directly.
Value ts(int y, unsigned m, unsigned d, std::uint32_t secs, std::uint32_t frac = 0) {
  return Value::timestamp(LocalDateTime{*date_from_ymd(y, m, d), secs, frac});
}

TEST(ValueTotalOrder, KindRankDecidesBeforePayload) {
  EXPECT_EQ(Value::int64(2).cmp(Value::float64(1.5)), std::weak_ordering::less);
  EXPECT_EQ(Value::null().cmp(Value::boolean(false)), std::weak_ordering::less);
  EXPECT_EQ(Value::boolean(true).cmp(Value::unique_id(0)), std::weak_ordering::less);
  EXPECT_EQ(Value::list({}).cmp(Value::map({})), std::weak_ordering::less);
  EXPECT_EQ(Value::path({}).cmp(ts(1970, 1, 1, 0)), std::weak_ordering::less);
  EXPECT_FALSE(Value::int64(1) == Value::float64(1.0));
  EXPECT_FALSE(Value::unique_id(1) == Value::int64(1));
}

// Equality here is not IEEE equality: NaN equals NaN and sorts above 1e308. Negating kNaN flips
// the sign bit, and 0.0 and -0.0 also differ in that bit, so a hash taken over the raw bits would
// separate values that compare equal.
TEST(ValueTotalOrder, FloatsNaNAndSignedZero) {
  const Value nan_a = Value::float64(kNaN);
  const Value nan_b = Value::float64(-kNaN);
  EXPECT_TRUE(nan_a == nan_b);
  EXPECT_EQ(value_hash_fx(nan_a), value_hash_fx(nan_b));
  EXPECT_EQ(value_hash_sip(nan_a), value_hash_sip(nan_b));
  EXPECT_EQ(Value::float64(1e308).cmp(nan_a), std::weak_ordering::less);
  EXPECT_TRUE(Value::float64(0.0) == Value::float64(-0.0));
  EXPECT_EQ(value_hash_fx(Value::float64(0.0)), value_hash_fx(Value::float64(-0.0)));
  EXPECT_EQ(value_hash_sip(Value::float64(0.0)), value_hash_sip(Value::float64(-0.0)));
}

// The first time is 10:00 at offset 3600, which is 09:00 UTC, the same instant as the second. The
// zoned pair shares one UTC date-time and differs just in zone and offset, so neither of those may
// enter the comparison or the hash.
TEST(ValueTotalOrder, TimesAtOneInstantAreEqual) {
  const Value a = Value::time({10ULL * 3600 * kNanosPerSecond, 3600});
  const Value b = Value::time({9ULL * 3600 * kNanosPerSecond, 0});
  EXPECT_TRUE(a == b);
  EXPECT_EQ(value_hash_fx(a), value_hash_fx(b));
  const LocalDateTime utc{*date_from_ymd(2024, 1, 1), 0, 0};
  const Value oslo = Value::zoned({utc, ZoneId{464}, 3600});
  const Value fixed = Value::zoned({utc, ZoneId{0}, -18000});
  EXPECT_TRUE(oslo == fixed);
  EXPECT_EQ(value_hash_sip(oslo), value_hash_sip(fixed));
}

TEST(ValueTotalOrder, RelationshipIncarnationIsIgnored) {
  RelValue r{1, 2, 3, "KNOWS", {}, RelIncarnation{7}};
  RelValue s = r;
  // The copy differs from the original in this field alone, so the two checks below can fail only
  // because of it.
  s.incarnation = RelIncarnation{8};
  EXPECT_TRUE(Value::relationship(r) == Value::relationship(s));
  EXPECT_EQ(value_hash_fx(Value::relationship(r)), value_hash_fx(Value::relationship(s)));
}

// The list [1, 2] ties with [1] on the first element and is then greater by length. The second map
// has one more entry, and that entry counts even though its value is null. For durations, 1 month
// ranks above 30 days.
TEST(ValueTotalOrder, CompositesCompareElementwiseThenByLength) {
  const Value a = Value::list({Value::int64(1), Value::int64(2)});
  const Value b = Value::list({Value::int64(1)});
  EXPECT_EQ(a.cmp(b), std::weak_ordering::greater);
  const Value m1 = Value::map(PropMap::from_entries({{"a", Value::int64(1)}}));
  const Value m2 = Value::map(PropMap::from_entries({{"a", Value::int64(1)}, {"b", Value::null()}}));
  EXPECT_EQ(m1.cmp(m2), std::weak_ordering::less);
  const Value d1 = Value::duration({1, 0, 0, 0});
  const Value d2 = Value::duration({0, 30, 0, 0});
  EXPECT_EQ(d1.cmp(d2), std::weak_ordering::greater);
}

}  // namespace
}  // namespace tessel::datatypes

namespace tessel::datatypes {
namespace {

TEST(SipHasher, SplittingTheInputDoesNotChangeTheHash) {
  const std::string text = "the quick brown fox jumps over the lazy dog";
  // The bound is inclusive, so the 43-byte text is cut at 0 to 43 and an empty first piece and an
  // empty last piece are both tried. The hasher must carry a partly filled word over from one
  // write to the next for all of these to match.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SipHasher whole(SipKey{1, 2});
    whole.write_bytes(text);
    SipHasher split(SipKey{1, 2});
    split.write_bytes(std::string_view(text).substr(0, cut));
    split.write_bytes(std::string_view(text).substr(cut));
    EXPECT_EQ(whole.finish(), split.finish()) << cut;
  }
  // The keys differ by one in their second half only, so this fails if that half is not mixed in.
  SipHasher a(SipKey{1, 2});
  SipHasher b(SipKey{1, 3});
  a.write_u64(42);
  b.write_u64(42);
  EXPECT_NE(a.finish(), b.finish());
}

// Each unequal pair holds similar content: the number 1 under two kinds, and the letters a and b
// as one string or as two list elements. The inequalities hold for these fixed inputs; unequal
// values in general may still collide.
TEST(ValueHash, DistinguishesPayloadsAndKinds) {
  EXPECT_NE(value_hash_fx(Value::int64(1)), value_hash_fx(Value::unique_id(1)));
  EXPECT_NE(value_hash_fx(Value::string("ab")), value_hash_fx(Value::list({Value::string("a"), Value::string("b")})));
  const Value m1 = Value::map(PropMap::from_entries({{"a", Value::int64(1)}}));
  const Value m2 = Value::map(PropMap::from_entries({{"a", Value::int64(1)}}));
  EXPECT_EQ(value_hash_sip(m1), value_hash_sip(m2));
  EXPECT_NE(value_hash_sip(m1), value_hash_sip(Value::map(PropMap::from_entries({{"a", Value::int64(2)}}))));
}

// Grouping and DISTINCT tables take equal values for one key only if equal values hash alike: graph elements
// equal to each other but built apart (property maps that share no entries), bare or inside containers.
TEST(ValueHash, EqualGraphElementsHashAlikeBareOrHeld) {
  // Each call builds a new property map, so two nodes with the same id are equal by content and
  // not by shared storage.
  const auto node = [](std::uint32_t id) {
    return NodeValue{id, {"Function", "Node"}, PropMap::from_entries({{"name", Value::string("f")}, {"n", Value::int64(1)}})};
  };
  const auto rel = [](std::uint32_t id) {
    return RelValue{id, 4, 5, "CALLS", PropMap::from_entries({{"w", Value::float64(-0.0)}}), std::nullopt};
  };
  // One id yields five shapes: a bare node, a bare relationship, a path, a list and a map. The
  // path also uses id + 1 for its second node.
  const auto held = [&](std::uint32_t id) {
    return std::vector<Value>{
        Value::node(node(id)),
        Value::relationship(rel(id)),
        Value::path(PathValue{{node(id), node(id + 1)}, {rel(id)}}),
        Value::list({Value::int64(0), Value::node(node(id))}),
        Value::map(PropMap::from_entries({{"n", Value::node(node(id))}, {"r", Value::relationship(rel(id))}})),
    };
  };
  const std::vector<Value> first = held(7);
  const std::vector<Value> again = held(7);
  // With 9 the path uses nodes 9 and 10, which do not overlap the 7 and 8 used above, so every
  // position differs from its counterpart.
  const std::vector<Value> other = held(9);
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(value_kind_name(first[i].kind()));
    EXPECT_TRUE(first[i] == again[i]);
    EXPECT_EQ(value_hash_fx(first[i]), value_hash_fx(again[i]));
    EXPECT_EQ(value_hash_sip(first[i]), value_hash_sip(again[i]));
    // Elements alike but for their ids are other keys, and hash apart.
    EXPECT_FALSE(first[i] == other[i]);
    EXPECT_NE(value_hash_fx(first[i]), value_hash_fx(other[i]));
  }
}

}  // namespace
}  // namespace tessel::datatypes
