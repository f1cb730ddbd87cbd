#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "graph/io/section_codec.hpp"

namespace tessel::graph::io {
namespace {

using ::testing::StartsWith;

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 7));
  return bytes;
}

TEST(SectionCodec, EmptyPayloadCompressesToAFrameThatDecompressesToNothing) {
  auto frame = compress_section({});
  ASSERT_TRUE(frame.has_value());
  EXPECT_FALSE(frame->empty());
  auto back = decompress_section(*frame);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->bytes.empty());
}

TEST(SectionCodec, RoundTripReportsTheReservedStorage) {
  const auto bytes = counting_bytes(300'000);
  auto frame = compress_section(bytes);
  ASSERT_TRUE(frame.has_value());
  auto back = decompress_section(*frame);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(std::ranges::equal(back->bytes, bytes));
  EXPECT_GE(back->reserved, back->bytes.size());
}

TEST(SectionCodec, LargeSectionCompressedOnSeveralThreadsIsOneOrdinaryFrame) {
  const auto bytes = counting_bytes(20u << 20);
  auto frame = compress_section(bytes, 4);
  ASSERT_TRUE(frame.has_value());
  auto back = decompress_section(*frame);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(std::ranges::equal(back->bytes, bytes));
}

// A saved file must not depend on the machine that wrote it: a large section compresses to the same bytes
// on one thread as on several.
class LargeSectionThreads : public ::testing::TestWithParam<unsigned> {};

TEST_P(LargeSectionThreads, BytesAreTheSameAsOnOneThread) {
  const auto bytes = counting_bytes(24u << 20);
  auto single = compress_section(bytes, 1);
  auto several = compress_section(bytes, GetParam());
  ASSERT_TRUE(single.has_value());
  ASSERT_TRUE(several.has_value());
  EXPECT_TRUE(*single == *several);
}

INSTANTIATE_TEST_SUITE_P(Threads, LargeSectionThreads, ::testing::Values(0u, 2u, 3u, 8u),
                         [](const auto& info) { return "Threads" + std::to_string(info.param); });

// A payload written in runs is compressed from its pieces: the frame must be the one the joined bytes
// give, wherever the cuts fall (empty pieces, one-byte pieces, cuts off any block or job border), on one
// thread and on several, below and above the size at which the compressor takes workers.
struct PiecesCase {
  std::string name;
  std::size_t size;
  std::vector<std::size_t> cuts;  // piece lengths; the rest of the payload is the last piece
  unsigned threads;
};

void PrintTo(const PiecesCase& c, std::ostream* out) { *out << c.name; }

class SectionPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(SectionPieces, FrameIsTheOneOfTheJoinedBytes) {
  const auto bytes = counting_bytes(GetParam().size);
  std::vector<std::span<const std::uint8_t>> pieces;
  std::size_t at = 0;
  for (const std::size_t length : GetParam().cuts) {
    pieces.push_back(std::span(bytes).subspan(at, length));
    at += length;
  }
  pieces.push_back(std::span(bytes).subspan(at));
  auto whole = compress_section(bytes, GetParam().threads);
  auto cut = compress_section_pieces(pieces, GetParam().threads);
  ASSERT_TRUE(whole.has_value());
  ASSERT_TRUE(cut.has_value());
  EXPECT_TRUE(*whole == *cut);
  auto back = decompress_section(*cut);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(std::ranges::equal(back->bytes, bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, SectionPieces,
    ::testing::Values(PiecesCase{"NoBytesInThreeEmptyPieces", 0, {0, 0}, 1},
                      PiecesCase{"SmallOneByteAndEmptyPieces", 300'000, {1, 0, 1, 131'071, 7}, 1},
                      PiecesCase{"SmallManyPiecesOnFourThreads", 300'000, {10'000, 20'000, 30'000, 40'000}, 4},
                      PiecesCase{"LargeOnOneThread", 24u << 20, {1, 5'000'000, 0, 3'333'333, 8u << 20}, 1},
                      PiecesCase{"LargeOnFourThreads", 24u << 20, {1, 5'000'000, 0, 3'333'333, 8u << 20}, 4}),
    [](const auto& info) { return info.param.name; });

TEST(SectionCodec, OutputOfExactlyTheLimitIsAcceptedAndOneByteMoreRefused) {
  const std::vector<std::uint8_t> zeros(100'000, 0);
  auto frame = compress_section(zeros);
  ASSERT_TRUE(frame.has_value());
  EXPECT_TRUE(decompress_section(*frame, 100'000).has_value());
  auto refused = decompress_section(*frame, 99'999);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "decompressed section exceeds the 99999 byte load limit");
  EXPECT_EQ(refused.error().kind, IoErrorKind::InvalidData);
}

TEST(SectionCodec, HostileFrameIsStoppedAtTheLimitNotAtItsAnnouncedSize) {
  // A frame that decodes to 64 MiB of zeros from a few kilobytes; the ceiling stops it long before.
  const std::vector<std::uint8_t> zeros(64u << 20, 0);
  auto frame = compress_section(zeros);
  ASSERT_TRUE(frame.has_value());
  ASSERT_LT(frame->size(), 8192u);
  auto refused = decompress_section(*frame, 1u << 20);
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().message, StartsWith("decompressed section exceeds the 1048576"));
}

TEST(SectionCodec, DamagedOrCutFramesAreInvalidZstdSections) {
  const auto bytes = counting_bytes(50'000);
  auto frame = compress_section(bytes);
  ASSERT_TRUE(frame.has_value());
  auto cut = *frame;
  cut.resize(cut.size() / 2);
  auto incomplete = decompress_section(cut);
  ASSERT_FALSE(incomplete.has_value());
  EXPECT_THAT(incomplete.error().message, StartsWith("invalid zstd section: "));
  auto flipped = *frame;
  flipped[flipped.size() - 2] ^= 0x40;  // inside the content checksum
  auto damaged = decompress_section(flipped);
  ASSERT_FALSE(damaged.has_value());
  EXPECT_THAT(damaged.error().message, StartsWith("invalid zstd section: "));
  EXPECT_FALSE(decompress_section({}).has_value());
}

TEST(SectionCodec, EnvelopeChecksLengthBeforeReservedStorage) {
  EXPECT_FALSE(payload_limits_error(1ULL << 31, 1ULL << 31).has_value());
  auto length = payload_limits_error((1ULL << 31) + 1, (1ULL << 32));
  ASSERT_TRUE(length.has_value());
  EXPECT_EQ(envelope_error(*length).message,
            "binary payload envelope is invalid: payload is 2147483649 bytes; limit is 2147483648");
  auto reserved = payload_limits_error(10, (1ULL << 31) + 1);
  ASSERT_TRUE(reserved.has_value());
  EXPECT_EQ(reserved->message(), "payload allocation is 2147483649 bytes; limit is 2147483648");
}

TEST(SectionCodec, WireFaultsCarryTheCodecsOwnTexts) {
  using codec::postcard::DecodeError;
  using codec::postcard::DecodeErrorKind;
  EXPECT_EQ(deserialization_error(decode_failure(DecodeError{DecodeErrorKind::UnexpectedEnd, ""})).message,
            "binary deserialization failed: postcard-v1 decode failed: Hit the end of buffer, expected more data");
  EXPECT_EQ(decode_failure(DecodeError{DecodeErrorKind::BadVarint, ""}).message(),
            "postcard-v1 decode failed: Found a varint that didn't terminate. Is the usize too big for this platform?");
  EXPECT_EQ(decode_failure(DecodeError{DecodeErrorKind::Custom, "x"}).message(),
            "postcard-v1 decode failed: Serde Deserialization Error");
}

TEST(SectionCodec, Crc32MatchesTheReferenceValueAndRunsOn) {
  const std::string text = "123456789";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  EXPECT_EQ(crc32_update(0, bytes), 0xCBF43926u);
  EXPECT_EQ(crc32_update(crc32_update(0, bytes.first(4)), bytes.subspan(4)), 0xCBF43926u);
}

}  // namespace
}  // namespace tessel::graph::io
