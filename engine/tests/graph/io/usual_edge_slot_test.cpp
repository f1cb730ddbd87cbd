/*
 * Checks a quick read of edge slots against the field-by-field checked reader. A test teaches a
 * UsualEdgeSlot the tail of a slot, meaning its type name and a zero property count, and then
 * offers it slot bytes at an offset. It either accepts, with the endpoints and end that
 * read_fields gives, or declines with an end of 0. Teaching has to come first, and a later lesson
 * replaces the earlier one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codec/postcard/reader.hpp"
#include "graph/io/usual_edge_slot.hpp"

namespace tessel::graph::io {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One edge slot read field by field with the checked reader: what the usual read must agree with.
struct FieldRead {
  std::size_t end = 0;
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::string type;
  std::size_t properties = 0;
};

// Reads a presence byte, two varint endpoints, a length-prefixed type and a property count, in
// that order. It stops after the count, so `end` is the end of the whole slot when the count is
// zero.
std::optional<FieldRead> read_fields(const Bytes& bytes) {
  codec::postcard::Reader in(bytes);
  auto present = in.read_u8();
  if (!present || *present != 1) return std::nullopt;
  auto source = in.read_varint32();
  auto target = in.read_varint32();
  if (!source || !target) return std::nullopt;
  auto type = in.read_str();
  if (!type) return std::nullopt;
  auto properties = in.read_varint64();
  if (!properties) return std::nullopt;
  return FieldRead{in.position(), *source, *target, std::string(*type), static_cast<std::size_t>(*properties)};
}

// For "CALLS" this gives 5, the five letters, then 0. The length is put into one byte, which is a
// complete varint only below 128; the names used here have at most 15 bytes.
Bytes tail_of(const std::string& name) {
  Bytes tail{static_cast<std::uint8_t>(name.size())};
  tail.insert(tail.end(), name.begin(), name.end());
  tail.push_back(0);
  return tail;
}

struct UsualCase {
  std::string name;
  std::string learnt;  // the type name learnt before the slot
  Bytes slot;          // the slot, followed by the next slot's bytes
  bool usual;
};

void PrintTo(const UsualCase& c, std::ostream* out) { *out << c.name; }

// `head` holds the presence byte and both encoded endpoints, so a case picks their exact varint
// form. {1, 1, 2} with "E" becomes 1, 1, 2, 1, 'E', 0: six bytes, then the filler.
Bytes slot_of(Bytes head, const std::string& type, std::uint8_t properties = 0) {
  head.push_back(static_cast<std::uint8_t>(type.size()));
  head.insert(head.end(), type.begin(), type.end());
  head.push_back(properties);
  // What follows the slot: the next one, as many bytes as a measure may look at.
  head.insert(head.end(), UsualEdgeSlot::kReach, 0x81);
  return head;
}

class UsualEdgeSlotLayouts : public ::testing::TestWithParam<UsualCase> {};

// A slot taken as usual reads as the checked reader reads it (endpoints, end, the learnt type and no
// properties); every other layout is left to the checked reader.
TEST_P(UsualEdgeSlotLayouts, ReadAsTheCheckedReaderReadsOrLeftToIt) {
  const UsualCase& c = GetParam();
  UsualEdgeSlot usual;
  const Bytes tail = tail_of(c.learnt);
  usual.learn(tail);
  UsualEdgeSlot::Read read;
  const bool taken = usual.read(c.slot.data(), c.slot.size(), 0, read);
  ASSERT_EQ(taken, c.usual);
  // Zero can stand for a refusal because an accepted slot has at least one byte and so ends past
  // 0.
  EXPECT_EQ(usual.end_of(c.slot.data(), c.slot.size(), 0), taken ? read.end : 0);
  if (!taken) return;
  const std::optional<FieldRead> fields = read_fields(c.slot);
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(read.end, fields->end);
  EXPECT_EQ(read.source, fields->source);
  EXPECT_EQ(read.target, fields->target);
  EXPECT_EQ(fields->type, c.learnt);
  EXPECT_EQ(fields->properties, 0u);
  // The same slot further into the bytes ends as far further.
  Bytes shifted(7, 0x80);
  // The end is an offset into the whole buffer, not a length: the ten-byte OneByteEndpoints slot
  // ends at 10 from offset 0 and at 17 from offset 7.
  shifted.insert(shifted.end(), c.slot.begin(), c.slot.end());
  EXPECT_EQ(usual.end_of(shifted.data(), shifted.size(), 7), read.end + 7);
}

// Endpoints of up to four varint bytes are usual. FF FF FF 7F is 268435455; one more needs a fifth
// byte and is declined, though the value is valid. Padded forms such as 81 00 for 1 are accepted.
// Names of 14 bytes can be learnt, names of 15 cannot.
INSTANTIATE_TEST_SUITE_P(
    Slots, UsualEdgeSlotLayouts,
    ::testing::Values(
        UsualCase{"OneByteEndpoints", "CALLS", slot_of({1, 5, 0x7F}, "CALLS"), true},
        UsualCase{"FourByteEndpoints", "CALLS", slot_of({1, 0xFF, 0xFF, 0xFF, 0x7F, 0x81, 0x80, 0x80, 0x01}, "CALLS"), true},
        UsualCase{"LongerFormsOfSmallEndpoints", "CALLS", slot_of({1, 0x81, 0x00, 0x82, 0x80, 0x00}, "CALLS"), true},
        UsualCase{"FiveByteSource", "CALLS", slot_of({1, 0x80, 0x80, 0x80, 0x80, 0x01, 2}, "CALLS"), false},
        UsualCase{"FiveByteTarget", "CALLS", slot_of({1, 2, 0x80, 0x80, 0x80, 0x80, 0x01}, "CALLS"), false},
        UsualCase{"VarintThatDoesNotEnd", "CALLS", slot_of({1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, "CALLS"),
                  false},
        UsualCase{"OtherNameOfTheSameLength", "CALLS", slot_of({1, 1, 2}, "CALLZ"), false},
        UsualCase{"NameThatStartsTheLearntOne", "CALLS", slot_of({1, 1, 2}, "CALL"), false},
        UsualCase{"NameThatTheLearntOneStarts", "CALLS", slot_of({1, 1, 2}, "CALLSX"), false},
        UsualCase{"WithAProperty", "CALLS", slot_of({1, 1, 2}, "CALLS", 1), false},
        UsualCase{"PropertyCountOfTwoBytes", "CALLS", slot_of({1, 1, 2}, "CALLS", 0x80), false},
        UsualCase{"Vacant", "CALLS", Bytes(UsualEdgeSlot::kReach + 6, 0), false},
        UsualCase{"DiscriminantTwo", "CALLS", [] {
                    Bytes b = slot_of({1, 1, 2}, "CALLS");
                    b[0] = 2;
                    return b;
                  }(), false},
        UsualCase{"EmptyName", "", slot_of({1, 3, 4}, ""), true},
        UsualCase{"NameOfFourteenBytes", "ABCDEFGHIJKLMN", slot_of({1, 3, 0x84, 0x01}, "ABCDEFGHIJKLMN"), true},
        UsualCase{"NameOfFourteenBytesDifferingLast", "ABCDEFGHIJKLMN", slot_of({1, 3, 4}, "ABCDEFGHIJKLMO"), false},
        UsualCase{"NameOfFifteenBytesIsNotLearnt", "ABCDEFGHIJKLMNO", slot_of({1, 3, 4}, "ABCDEFGHIJKLMNO"), false}),
    [](const auto& info) { return info.param.name; });

TEST(UsualEdgeSlot, NothingIsUsualBeforeALearntTailNorAfterOneTooLong) {
  const Bytes slot = slot_of({1, 1, 2}, "E");
  UsualEdgeSlot usual;
  EXPECT_EQ(usual.end_of(slot.data(), slot.size(), 0), 0u);
  usual.learn(tail_of("E"));
  EXPECT_EQ(usual.end_of(slot.data(), slot.size(), 0), 6u);
  // A tail too long to learn also makes the slot forget "E", so the bytes that measured 6 a moment
  // ago are now declined.
  usual.learn(tail_of(std::string(15, 'x')));
  EXPECT_EQ(usual.end_of(slot.data(), slot.size(), 0), 0u);
}

TEST(UsualEdgeSlot, FewerBytesThanAMeasureReadsAreLeftToTheCheckedReader) {
  UsualEdgeSlot usual;
  usual.learn(tail_of("E"));
  Bytes slot = slot_of({1, 1, 2}, "E");
  // Leaves exactly kReach bytes. The slot itself needs six, but with one byte fewer than kReach it
  // is declined all the same. A start beyond the size is declined too; there, size minus offset
  // would wrap around in unsigned arithmetic.
  slot.resize(UsualEdgeSlot::kReach);
  EXPECT_EQ(usual.end_of(slot.data(), slot.size(), 0), 6u);
  EXPECT_EQ(usual.end_of(slot.data(), slot.size() - 1, 0), 0u);
  EXPECT_EQ(usual.end_of(slot.data(), slot.size(), slot.size() + 1), 0u);
}

}  // namespace
}  // namespace tessel::graph::io
