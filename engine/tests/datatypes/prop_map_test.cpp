/*
 * Checks a property map that keeps its keys sorted and shares its entries between copies until one
 * of them is written to, along with two helpers that read such maps. Most map checks go through
 * keys_of, which prints entries in iteration order, so one string comparison covers keys, values
 * and ordering together.
 */
#include <gtest/gtest.h>

#include "datatypes/property_kinds.hpp"
#include "datatypes/value_test_support.hpp"
#include "datatypes/value_text.hpp"

namespace tessel::datatypes {
namespace {

using testing::map_of;

// A null value prints as nothing after the equals sign, so "a=" means the key is present and holds
// null.
std::string keys_of(const PropMap& m) {
  std::string out;
  for (const auto& [k, v] : m) out += k + "=" + value_to_text(v) + " ";
  return out;
}

TEST(PropMap, FromEntriesSortsAndLastDuplicateWins) {
  EXPECT_EQ(keys_of(map_of({{"b", Value::int64(1)}, {"a", Value::int64(2)}, {"b", Value::int64(3)}})), "a=2 b=3 ");
  EXPECT_EQ(keys_of(map_of({})), "");
  EXPECT_EQ(keys_of(map_of({{"x", Value::int64(1)}})), "x=1 ");
  // Keys sort by byte and not by alphabet: "B" (0x42) comes before "a" (0x61), and the two-byte
  // "é", starting at 0xC3, comes after "z" (0x7A).
  EXPECT_EQ(keys_of(map_of({{"a", Value::null()}, {"B", Value::null()}, {"ab", Value::null()}})), "B= a= ab= ");
  EXPECT_EQ(keys_of(map_of({{"\xc3\xa9", Value::null()}, {"z", Value::null()}})), "z= \xc3\xa9= ");
}

TEST(PropMap, InsertCopiesASharedListOnly) {
  PropMap original = map_of({{"a", Value::int64(1)}});
  PropMap copy = original;
  EXPECT_TRUE(copy.shares_entries_with(original));
  // insert hands back the value it replaced, or nullopt for a new key. Writing also detaches the
  // copy, so the original still lists only "a".
  EXPECT_EQ(copy.insert("b", Value::int64(2)), std::nullopt);
  EXPECT_FALSE(copy.shares_entries_with(original));
  EXPECT_EQ(keys_of(original), "a=1 ");
  EXPECT_EQ(keys_of(copy), "a=1 b=2 ");
  const auto old = copy.insert("a", Value::int64(5));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->as_int64(), 1);
  EXPECT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy.get("a")->as_int64(), 5);
  // A missing key gives a null pointer, so callers must test the result before using it.
  EXPECT_EQ(copy.get("c"), nullptr);
}

TEST(PropMap, EqualityAndTakingEntries) {
  const PropMap a = map_of({{"x", Value::float64(0.0)}});
  const PropMap b = map_of({{"x", Value::float64(-0.0)}});
  // Values compare as numbers here, so 0.0 equals -0.0 although their bits differ.
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == map_of({{"y", Value::float64(0.0)}}));
  PropMap shared = a;
  auto entries = std::move(shared).into_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(a.size(), 1u);  // the other holder keeps its entries
  EXPECT_EQ(prop_map_debug(a), "PropMap([(\"x\", Float64(0.0))])");
}

// Null is a success without a number, while a missing key or a non-numeric value is an error.
// Integers are widened to double.
TEST(PointMapCoordinate, NumbersNullAndErrors) {
  EXPECT_EQ(point_map_coordinate(map_of({{"lat", Value::int64(1)}}), "lat").value(), 1.0);
  EXPECT_EQ(point_map_coordinate(map_of({{"lat", Value::null()}}), "lat").value(), std::nullopt);
  EXPECT_EQ(point_map_coordinate(map_of({{"lat", Value::string("1")}}), "lat").error(), "point(): lat must be numeric");
  EXPECT_EQ(point_map_coordinate(PropMap(), "lat").error(), "point(): missing 'lat'");
}

TEST(PropertyKindMismatches, ReportsOnlyKindsThatChangeMetadata) {
  const auto props = map_of({{"a", Value::int64(1)},
                             {"b", Value::float64(1)},
                             {"c", Value::null()},
                             {"d", Value::string("x")},
                             {"e", Value::int64(2)},
                             {"f", Value::int64(3)},
                             {"g", Value::null()}});
  // Reported are "a" and "b", whose kinds differ from the record, and "f", which has no record.
  // Nulls, the MIXED entry and the string under "d" are passed over.
  const RecordedKinds recorded = {{"a", "Float64"}, {"b", "Int64"},  {"c", "Unknown"},
                                  {"d", "Int64"},   {"e", "MIXED"}, {"g", "Int64"}};
  PropertyKindMismatches walk({props.begin(), props.end()}, &recorded);
  std::string out;
  while (auto m = walk.next()) out += std::string(m->first) + ":" + std::string(m->second) + " ";
  EXPECT_EQ(out, "a:Int64 b:Float64 f:Int64 ");
  // A null record pointer counts as nothing recorded, so even the null value is reported, as
  // Unknown.
  PropertyKindMismatches unrecorded({props.begin(), props.begin() + 3}, nullptr);
  out.clear();
  while (auto m = unrecorded.next()) out += std::string(m->first) + ":" + std::string(m->second) + " ";
  EXPECT_EQ(out, "a:Int64 b:Float64 c:Unknown ");
}

}  // namespace
}  // namespace tessel::datatypes
