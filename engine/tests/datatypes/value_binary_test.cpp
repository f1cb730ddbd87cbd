/*
 * Pins the binary form of Value byte by byte and checks that damaged input is refused with the
 * right error kind. A value is written as a kind index followed by its body, and the tables
 * compare those bytes directly, so a change of layout that would make stored data unreadable fails
 * here even if encoder and decoder still agree. The helpers encode and decode wrap the postcard
 * Writer and Reader for the tests. Round trips, zone handling, map ordering and nesting depth have
 * tests of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "datatypes/time_zone.hpp"
#include "datatypes/value_binary.hpp"
#include "datatypes/value_test_support.hpp"
#include "datatypes/value_text.hpp"
#include "support/param_names.hpp"

namespace tessel::datatypes {
namespace {

using codec::postcard::DecodeErrorKind;
using codec::postcard::Reader;
using codec::postcard::Writer;
using testing::at;
using testing::map_of;
using testing::ymd;
using Bytes = std::vector<std::uint8_t>;

Bytes encode(const Value& v) {
  Bytes out;
  Writer w(out);
  encode_value_binary(v, w);
  return out;
}

// On success the input must also be used up, so a decoder that stops early fails even when its
// value looks right. EXPECT is used because ASSERT can't return from a function that yields a
// value. Errors are passed on without that check, as bytes may well be left over.
std::expected<Value, codec::postcard::DecodeError> decode(const Bytes& bytes) {
  Reader r(bytes);
  auto v = decode_value_binary(r);
  if (v) {
    EXPECT_TRUE(r.at_end());
  }
  return v;
}

// Appends only the characters, so the head must already end with their byte count, such as 0x0A
// for the ten characters of "2024-05-01".
Bytes with_text(Bytes head, std::string_view text) {
  head.insert(head.end(), text.begin(), text.end());
  return head;
}

struct BytesCase {
  const char* name;
  Value value;
  Bytes bytes;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class ValueBinaryBytes : public ::testing::TestWithParam<BytesCase> {};

// Decoding starts from the table's literal bytes and not from the encoder's output, so matching
// mistakes on both sides can't cancel out.
TEST_P(ValueBinaryBytes, EncodesExactlyAndReadsBack) {
  EXPECT_EQ(encode(GetParam().value), GetParam().bytes);
  auto back = decode(GetParam().bytes);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_TRUE(back->eq(GetParam().value)) << value_debug(*back);
}

// Shared by both zoned cases, so their bytes differ only in the kind index and the zone name at
// the end.
const LocalDateTime kNewYear = at(2024, 1, 1);

// Signed numbers are zigzag-encoded before the varint: 300 becomes 600, written as 0xD8 0x04, and
// -1 becomes 1. A duration uses index 0x09 unless it has nanoseconds, which need 0x10 and one more
// field. A zoned value with zone 0 uses 0x13; a named zone uses 0x14 and adds its name, not its
// number. Map entries are written in key order, so "a" comes first although "b" was given first.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueBinaryBytes,
    ::testing::Values(
        BytesCase{"int_zero", Value::int64(0), {0x01, 0x00}},
        BytesCase{"int_minus_one", Value::int64(-1), {0x01, 0x01}},
        BytesCase{"int_300", Value::int64(300), {0x01, 0xD8, 0x04}},
        BytesCase{"bool_true", Value::boolean(true), {0x04, 0x01}},
        BytesCase{"null", Value::null(), {0x07}},
        BytesCase{"duration", Value::duration({1, 0, 0, 0}), {0x09, 0x02, 0x00, 0x00}},
        BytesCase{"duration_nanos", Value::duration({1, 0, 0, 5}), {0x10, 0x02, 0x00, 0x00, 0x0A}},
        BytesCase{"date", Value::date(ymd(2024, 5, 1)), with_text({0x05, 0x0A}, "2024-05-01")},
        BytesCase{"map",
                  Value::map(map_of({{"b", Value::string("x")}, {"a", Value::int64(1)}})),
                  {0x0E, 0x02, 0x01, 0x61, 0x01, 0x02, 0x01, 0x62, 0x03, 0x01, 0x78}},
        BytesCase{"zoned_fixed", Value::zoned({kNewYear, ZoneId{0}, 3600}),
                  {0x13, 0x80, 0x82, 0x90, 0xD9, 0x0C, 0x00, 0xA0, 0x38}},
        BytesCase{"zoned_named", Value::zoned({kNewYear, ZoneId{464}, 3600}),
                  with_text({0x14, 0x80, 0x82, 0x90, 0xD9, 0x0C, 0x00, 0xA0, 0x38, 0x0B}, "Europe/Oslo")},
        BytesCase{"local_time", Value::local_time(5), {0x11, 0x05}},
        BytesCase{"time", Value::time({5, -1}), {0x12, 0x05, 0x01}},
        BytesCase{"timestamp", Value::timestamp(at(2024, 5, 1, 10, 0, 0, 500'000'000)),
                  with_text({0x0F, 0x17}, "2024-05-01T10:00:00.500")},
        // A unique id is an unsigned LEB128 varint; 2^32-1 takes five bytes, the last holding the top 4 bits.
        BytesCase{"unique_id_max", Value::unique_id(4294967295u), {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        BytesCase{"unique_id_300", Value::unique_id(300), {0x00, 0xAC, 0x02}},
        // Floats are the 8 IEEE 754 bytes, least significant first: 1.5 is 0x3FF8000000000000.
        BytesCase{"float_one_and_half", Value::float64(1.5), {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F}},
        BytesCase{"float_negative_zero", Value::float64(-0.0), {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
        // Text is its UTF-8 byte count, then the bytes: "é" is two bytes.
        BytesCase{"string_utf8", Value::string("h\xC3\xA9llo"), {0x03, 0x06, 'h', 0xC3, 0xA9, 'l', 'l', 'o'}},
        BytesCase{"string_empty", Value::string(""), {0x03, 0x00}},
        // A point is latitude then longitude, each as a float: -2.0 is 0xC000000000000000.
        BytesCase{"point", Value::point(1.5, -2.0),
                  {0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  //
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}},
        BytesCase{"node_ref", Value::node_ref(9), {0x08, 0x09}},
        BytesCase{"node_ref_two_bytes", Value::node_ref(128), {0x08, 0x80, 0x01}},
        // A node is its id, its label count and labels, then its properties as a map body (count, key, value).
        BytesCase{"node", Value::node({1, {"A", "B"}, map_of({{"k", Value::int64(2)}})}),
                  {0x0A, 0x01, 0x02, 0x01, 'A', 0x01, 'B', 0x01, 0x01, 'k', 0x01, 0x04}},
        // A relationship is id, start, end, type and properties; the executor's incarnation stamp is not stored.
        BytesCase{"relationship", Value::relationship({2, 3, 4, "R", {}, RelIncarnation{1}}),
                  {0x0B, 0x02, 0x03, 0x04, 0x01, 'R', 0x00}},
        // A path is its node bodies, then its relationship bodies, each list with its count and no kind tags.
        BytesCase{"path",
                  Value::path({{NodeValue{1, {"A"}, {}}, NodeValue{2, {}, {}}}, {RelValue{5, 1, 2, "S", {}, {}}}}),
                  {0x0C, 0x02, 0x01, 0x01, 0x01, 'A', 0x00, 0x02, 0x00, 0x00, 0x01, 0x05, 0x01, 0x02, 0x01, 'S', 0x00}},
        // A list is its count, then each element with its own kind tag.
        BytesCase{"list", Value::list({Value::int64(1), Value::null(), Value::list({})}),
                  {0x0D, 0x03, 0x01, 0x02, 0x07, 0x0D, 0x00}}),
    test_support::CaseName{});

TEST(ValueBinary, EveryKindRoundTrips) {
  // NaN is never equal to itself, which is why the loop below compares text and bytes instead of
  // numbers.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const PropMap props = map_of({{"k", Value::list({Value::float64(nan), Value::null()})}});
  // The values lean towards the edges: the smallest int64, negative zero, a negative year, an
  // instant before 1970, and fractions above one second, which mark a leap second at 23:59:59.
  const std::vector<Value> values = {
      Value::unique_id(4294967295u), Value::int64(std::numeric_limits<std::int64_t>::min()),
      Value::float64(-0.0), Value::string("héllo"), Value::boolean(false), Value::date(ymd(-44, 3, 15)),
      Value::point(nan, 1.5), Value::null(), Value::node_ref(9), Value::duration({-1, -2, -3, -4}),
      Value::node({1, {"A", "B"}, props}), Value::relationship({2, 3, 4, "R", props, RelIncarnation{1}}),
      Value::path({{NodeValue{1, {"A"}, {}}}, {RelValue{5, 1, 1, "S", {}, {}}}}),
      Value::list({Value::list({}), Value::map({})}), Value::map(props),
      Value::timestamp(at(2016, 12, 31, 23, 59, 59, 1'000'000'001)), Value::local_time(86'399'999'999'999),
      Value::time({1, -64800}), Value::zoned({at(1969, 12, 31, 23, 59, 59, 1'500'000'000), ZoneId{0}, -3600})};
  for (const Value& v : values) {
    auto back = decode(encode(v));
    ASSERT_TRUE(back) << value_debug(v) << ": " << back.error().text();
    // Nothing is lost on the way but the executor's incarnation stamp, which is never stored.
    Value expected = v;
    // Only a bare relationship needs this; the one inside the path is built without a stamp.
    if (v.is(ValueKind::Relationship)) {
      RelValue rel = v.as_relationship();
      rel.incarnation.reset();
      expected = Value::relationship(std::move(rel));
    }
    EXPECT_EQ(value_debug(*back), value_debug(expected));
    // Encoding the result again catches any difference the debug text might not show.
    EXPECT_EQ(encode(*back), encode(v)) << value_debug(v);
  }
}

TEST(ValueBinary, NamedZoneRecomputesOffsetAndUnknownZoneKeepsStoredOne) {
  // Stored with a wrong offset: the reader recomputes it from the zone.
  Bytes oslo = with_text({0x14, 0x80, 0x82, 0x90, 0xD9, 0x0C, 0x00, 0x00, 0x0B}, "Europe/Oslo");
  auto v = decode(oslo);
  ASSERT_TRUE(v);
  // The stored offset is 0, but Oslo is one hour ahead in January, so the zone's own answer
  // replaces it.
  EXPECT_EQ(v->as_zoned().offset_secs, 3600);
  EXPECT_EQ(v->as_zoned().zone, *zone_by_name("Europe/Oslo"));
  Bytes mars = with_text({0x14, 0x80, 0x82, 0x90, 0xD9, 0x0C, 0x00, 0xA0, 0x38, 0x0C}, "Mars/Olympus");
  v = decode(mars);
  ASSERT_TRUE(v);
  // A name missing from the table does not fail the read: the value falls back to zone 0 and keeps
  // the stored 3600, so the instant and its local time survive while the name is dropped.
  EXPECT_EQ(v->as_zoned().zone.number, 0);
  EXPECT_EQ(v->as_zoned().offset_secs, 3600);
}

TEST(ValueBinary, UnsortedMapKeysAreSortedWithLastDuplicateWinning) {
  // The keys arrive as b, a, b with the zigzag values 0x02, 0x04 and 0x06, that is 1, 2 and 3. The
  // reader must restore the map's sorted order, and the later "b" replaces the first.
  const Bytes bytes = {0x0E, 0x03, 0x01, 'b', 0x01, 0x02, 0x01, 'a', 0x01, 0x04, 0x01, 'b', 0x01, 0x06};
  auto v = decode(bytes);
  ASSERT_TRUE(v);
  EXPECT_EQ(value_debug(*v), "Map(PropMap([(\"a\", Int64(2)), (\"b\", Int64(3))]))");
}

// The error kind is what must match; the message is printed only when the check fails.
struct BadCase {
  const char* name;
  Bytes bytes;
  DecodeErrorKind kind;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class ValueBinaryRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(ValueBinaryRefuses, BadInput) {
  auto v = decode(GetParam().bytes);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind, GetParam().kind) << v.error().text();
}

// A 32-bit varint has room for four bits in its fifth byte, so 0x10 there overflows, and a 64-bit
// one has a single bit left in its tenth, so 0x02 does. The huge counts come with almost no data
// behind them and must end as UnexpectedEnd. UTF-8 forbids encoded surrogates such as 0xED 0xA0
// 0x80. Well-formed bytes with an impossible meaning, such as 30 February or a leap second away
// from second 59, give Custom.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ValueBinaryRefuses,
    ::testing::Values(
        BadCase{"empty", {}, DecodeErrorKind::UnexpectedEnd},
        BadCase{"index_21", {0x15}, DecodeErrorKind::UnknownVariant},
        BadCase{"index_huge", {0xFF, 0x01}, DecodeErrorKind::UnknownVariant},
        BadCase{"bool_2", {0x04, 0x02}, DecodeErrorKind::BadBool},
        BadCase{"varint32_overflow", {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x10}, DecodeErrorKind::BadVarint},
        BadCase{"varint64_overflow", {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
                DecodeErrorKind::BadVarint},
        BadCase{"varint_truncated", {0x01, 0x80}, DecodeErrorKind::UnexpectedEnd},
        BadCase{"text_longer_than_input", {0x03, 0x05, 'a'}, DecodeErrorKind::UnexpectedEnd},
        BadCase{"huge_list_count", {0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, DecodeErrorKind::UnexpectedEnd},
        BadCase{"huge_map_count", {0x0E, 0x80, 0x80, 0x80, 0x80, 0x01, 0x07}, DecodeErrorKind::UnexpectedEnd},
        BadCase{"bad_utf8", {0x03, 0x02, 0xC3, 0x28}, DecodeErrorKind::BadUtf8},
        BadCase{"surrogate_utf8", {0x03, 0x03, 0xED, 0xA0, 0x80}, DecodeErrorKind::BadUtf8},
        BadCase{"bad_date", with_text({0x05, 0x0A}, "2024-02-30"), DecodeErrorKind::Custom},
        BadCase{"bad_timestamp", with_text({0x0F, 0x05}, "12:00"), DecodeErrorKind::Custom},
        BadCase{"fraction_too_big", {0x13, 0x00, 0x80, 0xA8, 0xD6, 0xB9, 0x07, 0x00}, DecodeErrorKind::Custom},
        BadCase{"leap_not_at_59", {0x13, 0x00, 0x80, 0x94, 0xEB, 0xDC, 0x03, 0x00}, DecodeErrorKind::Custom},
        BadCase{"instant_out_of_range", {0x13, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00},
                DecodeErrorKind::Custom}),
    test_support::CaseName{});

TEST(ValueBinary, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  Bytes bytes;
  // Each pass opens another list of one element, and the null after the loop completes the
  // innermost one. The bytes are valid apart from their depth, so the nesting limit alone can
  // refuse them; a recursive reader without one would use stack for all 100,000 levels.
  for (int i = 0; i < 100'000; ++i) {
    bytes.push_back(0x0D);
    bytes.push_back(0x01);
  }
  bytes.push_back(0x07);
  auto v = decode(bytes);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind, DecodeErrorKind::TooDeep);
  EXPECT_EQ(v.error().text(), "nesting exceeds 512 levels");
}

}  // namespace
}  // namespace tessel::datatypes
