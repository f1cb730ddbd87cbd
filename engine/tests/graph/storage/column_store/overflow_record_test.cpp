/*
 * Builds overflow records byte by byte with RecordBuilder and checks what the decoder makes of
 * them. The whole-record tests cover how the entry count, undecodable tags, repeated keys and
 * wrong lengths shape the list that overflow_record_decode returns. A parameterised suite then
 * sends one payload at a time through overflow_record_get, where an expected nullopt means the
 * payload is refused. The last tests follow lists and nodes into the search for node references.
 */
#include "graph/storage/column_store/overflow_record.hpp"

#include "graph/storage/column_store/node_refs.hpp"

#include <gtest/gtest.h>

#include "codec/postcard/writer.hpp"
#include "datatypes/time_zone.hpp"
#include "datatypes/value_binary.hpp"
#include "support/column_test_support.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::storage::column_store {
namespace {

using datatypes::Value;
using tessel::testing::RecordBuilder;

constexpr PropertyKey kA = 11;
constexpr PropertyKey kB = 22;

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The payload bytes of tag 11/12/16 instants.
std::vector<std::uint8_t> instant(std::int64_t secs, std::uint32_t frac) {
  // Eight little-endian bytes of seconds, then four of fraction: 12 bytes in all.
  return concat({RecordBuilder::le(secs), RecordBuilder::le(frac)});
}

TEST(OverflowRecord, ShortOrEmptyRecordsHaveNoEntries) {
  EXPECT_TRUE(overflow_record_decode({}).empty());
  const std::vector<std::uint8_t> one{1};
  EXPECT_TRUE(overflow_record_decode(one).empty());
  // The entry is there in the bytes, but a count of 0 keeps the decoder from reading it.
  EXPECT_TRUE(overflow_record_decode(RecordBuilder().fixed(kA, 1, std::int64_t{5}).count(0).build()).empty());
}

TEST(OverflowRecord, CountIsAnUpperBound) {
  // The count claims three entries where two are present; running out of bytes ends the list and
  // keeps what was decoded before.
  const auto record = RecordBuilder().fixed(kA, 1, std::int64_t{5}).fixed(kB, 4, std::uint8_t{1}).count(3).build();
  const auto entries = overflow_record_decode(record);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], std::pair(kA, Value::int64(5)));
  EXPECT_EQ(entries[1], std::pair(kB, Value::boolean(true)));
}

TEST(OverflowRecord, UndecodableTagsAreSkippedAndFirstKeyWins) {
  // Neither kA entry yields a value, yet the decoder steps over both and reaches kB. Lookup stops
  // at the first kB and gives 7, while decode keeps both, so entries[1] is 8.
  const auto record = RecordBuilder()
                          .sized(kA, 8, {1, 2, 3})
                          .sized(kA, 40, {9})
                          .fixed(kB, 3, std::uint32_t{7})
                          .fixed(kB, 3, std::uint32_t{8})
                          .build();
  EXPECT_EQ(overflow_record_get(record, kA), std::nullopt);
  EXPECT_EQ(overflow_record_get(record, kB), Value::unique_id(7));
  const auto entries = overflow_record_decode(record);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].second, Value::unique_id(8));
}

TEST(OverflowRecord, WrongLengthEndsDecodeThere) {
  // A tag 11 instant takes 12 bytes, so 13 cannot be one. Unlike an undecodable tag, a wrong
  // length stops the walk: the third entry is not reached and one entry is left.
  const auto record = RecordBuilder()
                          .fixed(kA, 1, std::int64_t{1})
                          .sized(kB, 11, std::vector<std::uint8_t>(13, 0))
                          .fixed(kA, 1, std::int64_t{2})
                          .build();
  EXPECT_EQ(overflow_record_decode(record).size(), 1u);
}

struct PayloadCase {
  const char* name;
  std::uint8_t tag;
  std::vector<std::uint8_t> payload;
  std::optional<Value> expected;
};

// Lets a failing case print its name instead of a dump of its bytes.
void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

class OverflowPayloadTest : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(OverflowPayloadTest, DecodesOrRefuses) {
  const auto record = RecordBuilder().sized(kA, GetParam().tag, GetParam().payload).build();
  EXPECT_EQ(overflow_record_get(record, kA), GetParam().expected);
}

datatypes::LocalDateTime at(std::int64_t secs, std::uint32_t frac) {
  // Expects secs of zero or more, because the remainder of a negative value would wrap in the
  // cast. For example, 59 gives day 0 and second 59.
  const auto base = *datatypes::date_from_days(secs / 86'400);
  return {base, static_cast<std::uint32_t>(secs % 86'400), frac};
}

// Most cases sit on either side of a limit. An offset of 64,800 seconds (18 hours) passes and
// 64,801 does not; a time of day must stay below 86,400,000,000,000 ns; a fraction of
// 1,500,000,000 is taken at second 59 but not at 58. A tag 16 payload of exactly 16 bytes leaves
// nothing for the zone name and is refused. In LossyText the byte FF turns into U+FFFD, and the
// literal is split so that the hex escape does not swallow the A.
INSTANTIATE_TEST_SUITE_P(
    Tags, OverflowPayloadTest,
    ::testing::Values(
        PayloadCase{"OffsetAtLimit", 12, concat({instant(0, 0), RecordBuilder::le(std::int32_t{64'800})}),
                    Value::zoned({at(0, 0), datatypes::ZoneId{0}, 64'800})},
        PayloadCase{"OffsetBeyondLimit", 12, concat({instant(0, 0), RecordBuilder::le(std::int32_t{64'801})}), std::nullopt},
        PayloadCase{"LastNanosecondOfDay", 13, RecordBuilder::le(std::uint64_t{86'399'999'999'999}),
                    Value::local_time(86'399'999'999'999)},
        PayloadCase{"Midnight", 13, RecordBuilder::le(std::uint64_t{86'400'000'000'000}), std::nullopt},
        PayloadCase{"LeapSecondFraction", 11, instant(59, 1'500'000'000), Value::timestamp(at(59, 1'500'000'000))},
        PayloadCase{"FractionOutsideLeapSecond", 11, instant(58, 1'500'000'000), std::nullopt},
        PayloadCase{"ZoneWithoutName", 16, concat({instant(0, 0), RecordBuilder::le(std::int32_t{0})}), std::nullopt},
        PayloadCase{"UnknownZoneKeepsOffset", 16,
                    concat({instant(0, 0), RecordBuilder::le(std::int32_t{3600}), {'N', 'o', '/', 'W', 'h', 'e', 'r', 'e'}}),
                    Value::zoned({at(0, 0), datatypes::ZoneId{0}, 3600})},
        PayloadCase{"LossyText", 6, {0xFF, 'A'}, Value::string("\xEF\xBF\xBD" "A")},
        PayloadCase{"DurationNanosTooLarge", 15,
                    concat({RecordBuilder::le(std::int32_t{1}), RecordBuilder::le(std::int32_t{2}),
                            RecordBuilder::le(std::int64_t{3}), RecordBuilder::le(std::uint32_t{1'000'000'000})}),
                    std::nullopt}),
    test_support::CaseName{});

TEST(OverflowRecord, KnownZoneTakesItsOwnOffset) {
  const auto zone = datatypes::zone_by_name("Europe/Paris");
  ASSERT_TRUE(zone.has_value());
  const std::string_view name = "Europe/Paris";
  // The record's own offset of -5 is dropped once the name resolves: Paris is one hour ahead of
  // UTC at instant 0, hence 3600.
  const auto record =
      RecordBuilder()
          .sized(kA, 16, concat({instant(0, 0), RecordBuilder::le(std::int32_t{-5}), {name.begin(), name.end()}}))
          .build();
  EXPECT_EQ(overflow_record_get(record, kA), Value::zoned({at(0, 0), *zone, 3600}));
}

TEST(OverflowRecord, CompositesDecodeAndFeedThePredicate) {
  std::vector<std::uint8_t> list_payload;
  codec::postcard::Writer writer(list_payload);
  writer.write_len(2);
  datatypes::encode_value_binary(Value::int64(1), writer);
  datatypes::encode_value_binary(Value::node_ref(3), writer);
  const auto record = RecordBuilder().fixed(kA, 1, std::int64_t{1}).sized(kB, 9, list_payload).build();
  EXPECT_EQ(overflow_record_get(record, kB), Value::list({Value::int64(1), Value::node_ref(3)}));
  int offered = 0;
  // The record also holds an int64 entry, yet the predicate runs once, so plain values are not
  // offered to it.
  EXPECT_TRUE(overflow_record_for_each(record, [&](const Value& value) {
    ++offered;
    return value.is(datatypes::ValueKind::List);
  }));
  EXPECT_EQ(offered, 1);
  EXPECT_TRUE(overflow_record_has_node_refs(record));
  EXPECT_FALSE(overflow_record_has_node_refs(RecordBuilder().fixed(kA, 1, std::int64_t{1}).build()));
  // One byte left over after a complete list makes the whole payload undecodable.
  auto trailing = list_payload;
  trailing.push_back(0);
  EXPECT_EQ(overflow_record_get(RecordBuilder().sized(kB, 9, trailing).build(), kB), std::nullopt);
}

TEST(NodeRefs, FoundAtAnyDepthOfCompositeValues) {
  datatypes::NodeValue node;
  // The reference lies two levels down, in a list that is itself a property of the node.
  node.properties = datatypes::PropMap::from_entries({{"p", Value::list({Value::node_ref(2)})}});
  EXPECT_TRUE(contains_node_refs(Value::node(node)));
  EXPECT_TRUE(contains_node_refs(Value::list({Value::list({Value::node_ref(1)})})));
  EXPECT_FALSE(contains_node_refs(Value::list({Value::list({Value::int64(1)})})));
  // A unique id carries a number like a node reference does, but must not be mistaken for one.
  EXPECT_FALSE(contains_node_refs(Value::unique_id(1)));
}

}  // namespace
}  // namespace tessel::graph::storage::column_store
