/*
 * Checks the decoder of log records against hand-built bytes, from both sides: malformed payloads
 * must fail with an exact message, and well-formed ones must decode. A record is a varint lsn, a
 * varint count of operations, then for each operation a varint kind followed by that kind's
 * fields. The refusal table spells its bytes out, while the accepting tests let OpWriter produce
 * the fields and every_op look them up by kind. Because the fields come from the same postcard
 * writer and value encoder that the library provides, a drift between those encoders and the
 * decoder shows up here too.
 */
#include "graph/io/wal/wal_record.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codec/postcard/writer.hpp"
#include "datatypes/value.hpp"
#include "datatypes/value_binary.hpp"

namespace tessel::graph::io::wal {
namespace {

using Bytes = std::vector<std::uint8_t>;
using codec::postcard::Writer;
using datatypes::Value;

// One malformed payload and the complete message it must produce. The name becomes the suffix of
// the test's name, so it has to be unique in the table and made of letters, digits and
// underscores.
struct BadPayload {
  const char* name;
  Bytes bytes;
  const char* error;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadPayload. Without it a failing case would be described by a dump of the struct's bytes.
void PrintTo(const BadPayload& c, std::ostream* os) { *os << c.name; }

class WalRecordRefusal : public ::testing::TestWithParam<BadPayload> {};

TEST_P(WalRecordRefusal, FailsWithTheCodecError) {
  auto record = decode_wal_record(GetParam().bytes);
  // Stops the test here on an unexpected success, since there would be no error to read on the
  // next line.
  ASSERT_FALSE(record.has_value());
  EXPECT_EQ(record.error().message(), GetParam().error);
}

// A row that begins 0x00, 0x01 is lsn 0 with one operation, and its third byte is the kind. Each
// row has to be well formed up to its defect, or an earlier error would be reported instead. In
// million_ops the count 0xC0, 0x84, 0x3D is 64 + 4 * 128 + 61 * 16384 = 1000000. In
// lsn_eleven_bytes the tenth byte, 0x81, still has its continuation bit set, though ten bytes
// already cover 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Payloads, WalRecordRefusal,
    ::testing::Values(
        BadPayload{"trailing_byte", {0x00, 0x00, 0x00}, "payload has 1 trailing bytes"},
        BadPayload{"empty", {}, "postcard-v1 decode failed: unexpected end of input"},
        BadPayload{"variant_24", {0x00, 0x01, 0x18}, "postcard-v1 decode failed: unknown variant index 24"},
        // Variant 23 with entity 2: entities are Node (0) and Relationship (1).
        BadPayload{"text_index_entity_2", {0x00, 0x01, 0x17, 0x02, 0x01, 'T', 0x01, 'c', 0x00, 0x01},
                   "postcard-v1 decode failed: unknown variant index 2"},
        // Variant 12: type "A", no property names, kind 0, then the bool byte 2.
        BadPayload{"index_bool_2", {0x00, 0x01, 0x0C, 0x01, 'A', 0x00, 0x00, 0x02},
                   "postcard-v1 decode failed: bad boolean byte"},
        BadPayload{"index_kind_3", {0x00, 0x01, 0x0C, 0x01, 'A', 0x00, 0x03, 0x01},
                   "postcard-v1 decode failed: unknown variant index 3"},
        // A million operations claimed by five bytes: refused before anything is reserved for them.
        BadPayload{"million_ops", {0x00, 0xC0, 0x84, 0x3D, 0x0A, 0x00},
                   "postcard-v1 decode failed: unexpected end of input"},
        // A u32 whose fifth byte exceeds 0x0F overflows 32 bits.
        BadPayload{"u32_fifth_byte_0x10", {0x00, 0x01, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x10},
                   "postcard-v1 decode failed: bad varint"},
        BadPayload{"u32_six_bytes", {0x00, 0x01, 0x0A, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
                   "postcard-v1 decode failed: bad varint"},
        BadPayload{"lsn_eleven_bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x00, 0x00},
                   "postcard-v1 decode failed: bad varint"},
        BadPayload{"option_byte_2", {0x00, 0x01, 0x08, 0x01, 'a', 0x02}, "postcard-v1 decode failed: bad option byte 2"},
        BadPayload{"invalid_utf8", {0x00, 0x01, 0x09, 0x01, 0xFF}, "postcard-v1 decode failed: invalid UTF-8"},
        BadPayload{"text_longer_than_input", {0x00, 0x01, 0x09, 0x05, 'a'},
                   "postcard-v1 decode failed: unexpected end of input"},
        BadPayload{"value_index_21", {0x00, 0x01, 0x01, 0x01, 'T', 0x15},
                   "postcard-v1 decode failed: unknown variant index 21"},
        // Variant 13 with property type 11: the declarable property types number eleven.
        BadPayload{"constraint_property_type_11",
                   {0x00, 0x01, 0x0D, 0x00, 0x00, 0x03, 0x01, 'T', 0x00, 0x01, 0x0B, 0x01},
                   "postcard-v1 decode failed: unknown variant index 11"},
        BadPayload{"constraint_kind_4", {0x00, 0x01, 0x0D, 0x00, 0x00, 0x04, 0x01, 'T', 0x00, 0x00, 0x01},
                   "postcard-v1 decode failed: unknown variant index 4"},
        // Variant 14: a node key ("T", 1), then one date that is no calendar date.
        BadPayload{"timeseries_bad_date",
                   {0x00, 0x01, 0x0E, 0x01, 'T', 0x01, 0x02, 0x01, 0x0A, '2', '0', '2', '4', '-', '1', '3', '-', '0', '1', 0x00},
                   "postcard-v1 decode failed: invalid date '2024-13-01'"},
        // Variant 16 whose one entry claims two f32 values and holds one.
        BadPayload{"f32_list_short", {0x00, 0x01, 0x10, 0x01, 'T', 0x01, 's', 0x02, 0x00, 0x00, 0x01, 0x00, 0x02, 0x02, 0x00, 0x00, 0x80, 0x3F},
                   "postcard-v1 decode failed: unexpected end of input"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WalRecord, EmptyRecordAndOneSmallOperationDecode) {
  auto empty = decode_wal_record(Bytes{0x00, 0x00});
  ASSERT_TRUE(empty.has_value()) << empty.error().message();
  EXPECT_EQ(empty->lsn, 0u);
  EXPECT_TRUE(empty->ops.empty());

  // The operand 0x80, 0x01 is the varint 128 (0 + 1 * 128), the smallest value that needs two
  // bytes, so a decoder that took one byte would leave a trailing one.
  auto one = decode_wal_record(Bytes{0x00, 0x01, 0x0A, 0x80, 0x01});
  ASSERT_TRUE(one.has_value()) << one.error().message();
  ASSERT_EQ(one->ops.size(), 1u);
  EXPECT_EQ(one->ops[0].kind, 10u);

  // The largest values that must still be accepted, the counterpart of the overflow rows above.
  // Nine 0xFF bytes give 63 bits and the final 0x01 the 64th; for the u32, four bytes give 28 bits
  // and 0x0F the last four.
  auto widest = decode_wal_record(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0x0A, 0xFF,
                                        0xFF, 0xFF, 0xFF, 0x0F});
  ASSERT_TRUE(widest.has_value()) << widest.error().message();
  EXPECT_EQ(widest->lsn, ~std::uint64_t{0});
}

// One operation of every kind, written field by field in wire order.
struct OpWriter {
  // Must be declared before w, which is bound to it on construction and appends to it. A copied
  // OpWriter would have a writer still tied to the first object's buffer, so the helpers pass it
  // by reference.
  Bytes out;
  Writer w{out};

  void text(std::string_view s) { w.write_str(s); }
  void value(const Value& v) { datatypes::encode_value_binary(v, w); }
  // A type name followed by an id, which is a tagged value and not plain text; edge_key uses an
  // integer in the same place.
  void node_key() {
    text("Function");
    value(Value::string("f"));
  }
  // The edge's own name, then its two ends, each a type and an id. The second end is written out
  // here so that the ends differ in type and in the kind of id.
  void edge_key() {
    text("CALLS");
    node_key();
    text("File");
    value(Value::int64(3));
  }
  // A count of pairs, then name and value alternating; the two values have different types, so
  // their encoded forms differ.
  void props() {
    w.write_len(2);
    text("a");
    value(Value::int64(1));
    text("b");
    value(Value::string("x"));
  }
  void texts() {
    w.write_len(2);
    text("p");
    text("q");
  }
  // An optional field: the byte 1 says that a value follows. An absent one is the byte 0 with
  // nothing after it.
  void some_text(std::string_view s) {
    w.write_u8(1);
    text(s);
  }
  void some_u64(std::uint64_t v) {
    w.write_u8(1);
    w.write_varint(v);
  }
  // A count, then n copies of 1.0f, whose bits 0x3F800000 are stored low byte first. Floats have a
  // fixed width of four bytes and are not varints, so f32s(3) writes 1 + 12 bytes.
  void f32s(std::size_t n) {
    w.write_len(n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::uint8_t b : {0x00, 0x00, 0x80, 0x3F}) w.write_u8(b);
  }
  void vector_entry() {
    f32s(3);
    some_u64(9);
  }
  // Shared by kinds 17 and 21, whose fields have the same layout.
  void vector_index_build() {
    text("T");
    text("col");
    some_text("cosine");
    some_u64(16);
    w.write_u8(0);
    some_u64(200);
    w.write_u8(0);
    w.write_bool(true);
  }
};

using OpFields = std::function<void(OpWriter&)>;

// The position in the vector is the operation kind, so entries must stay in numeric order, and a
// new kind goes at the end together with a higher bound in the EveryKind range. The comma
// operators inside the lambdas run left to right, which keeps the fields in wire order.
const std::vector<OpFields>& every_op() {
  static const std::vector<OpFields> ops = {
      /*0*/ [](OpWriter& o) { o.node_key(), o.value(Value::string("t")), o.props(); },
      /*1*/ [](OpWriter& o) { o.node_key(); },
      /*2*/ [](OpWriter& o) { o.edge_key(), o.props(); },
      /*3*/ [](OpWriter& o) { o.edge_key(); },
      /*4*/ [](OpWriter& o) { o.node_key(), o.texts(); },
      /*5*/ [](OpWriter& o) { o.node_key(), o.value(Value::null()), o.props(), o.texts(), o.w.write_bool(false); },
      /*6*/ [](OpWriter& o) { o.edge_key(), o.w.write_len(2), o.props(), o.props(); },
      /*7*/ [](OpWriter& o) { o.text("age"), o.some_text("Integer"), o.w.write_u8(0); },
      /*8*/ [](OpWriter& o) { o.text("x"), o.some_text("y"); },
      /*9*/ [](OpWriter& o) { o.text("{\"classes\":[]}"); },
      /*10*/ [](OpWriter& o) { o.w.write_varint(128); },
      /*11*/ [](OpWriter& o) { o.text("Place"), o.text("{\"location\":null}"); },
      /*12*/ [](OpWriter& o) { o.text("Function"), o.texts(), o.w.write_varint(2), o.w.write_bool(true); },
      /*13*/
      [](OpWriter& o) {
        // The 3 is the highest constraint kind accepted; the constraint_kind_4 row covers the
        // first one refused.
        o.some_text("c1"), o.w.write_varint(1), o.w.write_varint(3), o.text("CALLS"), o.texts();
        // The byte 1 marks the property type as present, and 10 is the last of the eleven types,
        // numbered from 0.
        o.w.write_u8(1), o.w.write_varint(10), o.w.write_bool(true);
      },
      /*14*/
      [](OpWriter& o) {
        // Two dates here, and on the next line one named series with two numbers, one for each
        // date.
        o.node_key(), o.w.write_len(2), o.text("2024-01-31"), o.text("2024-02-01");
        o.w.write_len(1), o.text("temp"), o.w.write_len(2), o.w.write_f64(1.5), o.w.write_f64(-2.0);
      },
      /*15*/ [](OpWriter& o) { o.text("a"), o.text("b"); },
      /*16*/
      [](OpWriter& o) {
        // The 3 agrees with the three floats that the single entry on the next line carries.
        o.text("Function"), o.text("store"), o.w.write_varint(3), o.some_text("m"), o.w.write_u8(0);
        o.w.write_len(1), o.value(Value::int64(4)), o.f32s(3), o.w.write_u8(0), o.w.write_varint(2);
      },
      /*17*/ [](OpWriter& o) { o.vector_index_build(); },
      /*18*/ [](OpWriter& o) { o.text("a"), o.text("b"), o.w.write_varint(1), o.w.write_varint(5), o.some_text("z"), o.w.write_u8(0); },
      /*19*/
      [](OpWriter& o) {
        o.edge_key(), o.w.write_varint(7), o.w.write_len(1), o.text("emb"), o.w.write_len(2);
        // Two slots for the one name "emb": the first holds a vector entry, the second is absent
        // and takes one byte.
        o.w.write_u8(1), o.vector_entry(), o.w.write_u8(0);
      },
      /*20*/
      [](OpWriter& o) {
        o.edge_key();
        // A fixed block of 64 bytes with no length in front of it; a length prefix here would
        // shift all the fields behind it.
        for (int i = 0; i < 64; ++i) o.w.write_u8(static_cast<std::uint8_t>(i));
        o.texts(), o.texts(), o.w.write_len(2);
        // The list of two holds two shapes. The first, tagged 0, has the number 4 and three cells
        // tagged 0, 1 and 2, of which the one tagged 1 carries a vector entry. The second, tagged
        // 1, has a single optional entry that is present.
        o.w.write_varint(0), o.w.write_varint(4), o.w.write_len(3), o.w.write_varint(0), o.w.write_varint(1);
        o.vector_entry(), o.w.write_varint(2);
        o.w.write_varint(1), o.w.write_len(1), o.w.write_u8(1), o.vector_entry();
      },
      /*21*/ [](OpWriter& o) { o.vector_index_build(); },
      /*22*/ [](OpWriter& o) { o.text("Employment"); },
      /*23*/ [](OpWriter& o) { o.w.write_varint(1), o.text("CALLS"), o.text("body"), o.some_u64(3), o.w.write_bool(false); },
  };
  return ops;
}

// Builds lsn 42, a count of one, the kind and its fields; kind 10 gives 0x2A, 0x01, 0x0A, 0x80,
// 0x01. The kind indexes every_op without a bounds check, so it must be below 24.
Bytes one_op_record(std::uint32_t kind) {
  OpWriter o;
  o.w.write_varint(42);
  o.w.write_len(1);
  o.w.write_varint(kind);
  every_op()[kind](o);
  return o.out;
}

class WalOpKind : public ::testing::TestWithParam<std::uint32_t> {};

// The whole record decodes; every shorter prefix fails and so does one byte more: the reader consumes
// exactly the fields of the kind, no fewer and no more.
TEST_P(WalOpKind, DecodesExactlyItsFields) {
  const Bytes bytes = one_op_record(GetParam());
  auto record = decode_wal_record(bytes);
  ASSERT_TRUE(record.has_value()) << record.error().message();
  EXPECT_EQ(record->lsn, 42u);
  ASSERT_EQ(record->ops.size(), 1u);
  EXPECT_EQ(record->ops[0].kind, GetParam());
  // Starts at the empty prefix and stops one byte short of the whole. For kind 10 the cuts are 0
  // to 4, and cut 4 ends on 0x80, whose continuation bit asks for a byte that is not there.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    auto prefix = decode_wal_record(std::span(bytes).first(cut));
    ASSERT_FALSE(prefix.has_value()) << "prefix of " << cut << " bytes decoded";
    EXPECT_EQ(prefix.error().message(), "postcard-v1 decode failed: unexpected end of input") << cut;
  }
  Bytes longer = bytes;
  longer.push_back(0);
  auto extra = decode_wal_record(longer);
  ASSERT_FALSE(extra.has_value());
  EXPECT_EQ(extra.error().message(), "payload has 1 trailing bytes");
}

// The upper bound is exclusive: kinds 0 to 23, one for each entry of every_op.
INSTANTIATE_TEST_SUITE_P(EveryKind, WalOpKind, ::testing::Range<std::uint32_t>(0, 24));

TEST(WalRecord, OperationsKeepTheirOrder) {
  OpWriter o;
  o.w.write_varint(7);
  o.w.write_len(3);
  // Neither ascending nor descending, so sorting the operations would be noticed. Each kind is
  // also read from where the previous operation's fields ended, so a misread length would garble
  // the next one.
  for (std::uint32_t kind : {22u, 1u, 10u}) {
    o.w.write_varint(kind);
    every_op()[kind](o);
  }
  auto record = decode_wal_record(o.out);
  ASSERT_TRUE(record.has_value()) << record.error().message();
  ASSERT_EQ(record->ops.size(), 3u);
  EXPECT_EQ(record->ops[0].kind, 22u);
  EXPECT_EQ(record->ops[1].kind, 1u);
  EXPECT_EQ(record->ops[2].kind, 10u);
}

}  // namespace
}  // namespace tessel::graph::io::wal
