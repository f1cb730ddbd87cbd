/*
 * Feeds short byte arrays to the payload decoders and checks the decoded values or the exact error
 * text. The property map test first encodes a map, pins its bytes and then decodes them, so it
 * covers both directions. The list test works from handwritten bytes, which lets it present input
 * that the encoder would not write.
 */
#include <gtest/gtest.h>

#include "datatypes/value_binary.hpp"
#include "datatypes/value_payload.hpp"
#include "datatypes/value_text.hpp"

namespace tessel::datatypes {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ValueListPayload, DecodesAndEnforcesLimits) {
  // The bytes read as count 2, then variant 1 with the zigzag varint 2, which is the integer 1,
  // then variant 7, a null without payload.
  const Bytes two = {0x02, 0x01, 0x02, 0x07};
  auto values = decode_value_list_payload(two, 10, 100, 100);
  ASSERT_TRUE(values);
  ASSERT_EQ(values->size(), 2u);
  EXPECT_EQ(value_debug((*values)[0]), "Int64(1)");
  // The third argument limits the payload's own size, here 4 bytes against 3. The second is an
  // allocation size stated by the caller and is checked against the last argument.
  EXPECT_EQ(decode_value_list_payload(two, 10, 3, 100).error().message(), "payload is 4 bytes; limit is 3");
  EXPECT_EQ(decode_value_list_payload(two, 101, 100, 100).error().message(),
            "payload allocation is 101 bytes; limit is 100");
  const Bytes trailing = {0x01, 0x07, 0xAA, 0xBB};
  EXPECT_EQ(decode_value_list_payload(trailing, 0, 100, 100).error().message(), "payload has 2 trailing bytes");
  // The first five bytes are a varint count of 4294967295 with a single null behind it. Decoding
  // must end with an error when the input runs out.
  const Bytes lying_count = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x07};
  EXPECT_EQ(decode_value_list_payload(lying_count, 0, 100, 100).error().message(),
            "postcard decode failed: unexpected end of input");
  const Bytes bad_variant = {0x01, 0x15};
  EXPECT_EQ(decode_value_list_payload(bad_variant, 0, 100, 100).error().message(),
            "postcard decode failed: unknown variant index 21");
}

TEST(PropertyMapPayload, RoundTripsThroughTheMapBody) {
  const PropMap map = PropMap::from_entries({{"b", Value::boolean(true)}, {"a", Value::null()}});
  Bytes bytes;
  codec::postcard::Writer out(bytes);
  encode_prop_map_binary(map, out);
  // The entries were given as b, a but are written in key order, each key preceded by its length.
  EXPECT_EQ(bytes, (Bytes{0x02, 0x01, 'a', 0x07, 0x01, 'b', 0x04, 0x01}));
  auto back = decode_property_map_payload(bytes, 0, 10);
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == map);
  bytes.push_back(0);
  EXPECT_EQ(decode_property_map_payload(bytes, 0, 10).error().message(), "payload has 1 trailing bytes");
  // The extra byte is still present, yet the allocation error is the one reported, so that limit
  // is tested before trailing bytes are.
  EXPECT_EQ(decode_property_map_payload(bytes, 11, 10).error().message(), "payload allocation is 11 bytes; limit is 10");
}

TEST(CodecError, Messages) {
  using namespace codec::codec_failure;
  const codec::CodecError encode{Encode{"postcard", "boom"}};
  EXPECT_EQ(encode.message(), "postcard encode failed: boom");
  EXPECT_EQ(codec::CodecError{UnknownVersion{3}}.message(), "unknown binary codec version 3");
}

}  // namespace
}  // namespace tessel::datatypes
