#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zstd_errors.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/io/section_codec.hpp"
#include "graph/io/topology_section.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::io {
namespace {

using ::testing::StartsWith;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 7));
  return bytes;
}

// The failure code the compression library returns for `error`.
std::size_t zstd_code(ZSTD_ErrorCode error) { return static_cast<std::size_t>(-static_cast<int>(error)); }

// Memory the compression library could not get is memory refused, reported as every refused allocation is,
// never as a fault of the bytes or as the library's own words.
TEST(SectionCodec, LibraryFailuresKeepTheirKindUnlessMemoryWasRefused) {
  struct Case {
    ZSTD_ErrorCode error;
    IoErrorKind kind;
    std::string_view prefix;
    IoErrorKind expected_kind;
    std::string expected_message;
  };
  const Case cases[] = {
      {ZSTD_error_memory_allocation, IoErrorKind::Other, "", IoErrorKind::OutOfMemory, "out of memory"},
      {ZSTD_error_memory_allocation, IoErrorKind::InvalidData, "invalid zstd section: ", IoErrorKind::OutOfMemory,
       "out of memory"},
      {ZSTD_error_corruption_detected, IoErrorKind::InvalidData, "invalid zstd section: ", IoErrorKind::InvalidData,
       std::string("invalid zstd section: ") + ZSTD_getErrorString(ZSTD_error_corruption_detected)},
      {ZSTD_error_dstSize_tooSmall, IoErrorKind::Other, "", IoErrorKind::Other,
       ZSTD_getErrorString(ZSTD_error_dstSize_tooSmall)},
  };
  for (const Case& c : cases) {
    const IoError error = zstd_failure(zstd_code(c.error), c.kind, c.prefix);
    EXPECT_EQ(error.kind, c.expected_kind) << c.expected_message;
    EXPECT_EQ(error.message, c.expected_message);
  }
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

TEST(SectionCodec, LargeSectionCompressedOnSeveralThreadsRoundTrips) {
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
// thread and on several, below and above the size at which a section is cut into several frames.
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

// A zstd frame made by hand: a header that announces `announced` bytes (or no size), then `runs` blocks
// that each repeat one byte `run` times, the last flagged last; no checksum. Four bytes a block make up to
// 128 KiB each, zstd's largest expansion, so a small frame can claim or produce much.
Bytes rle_frame(std::optional<std::uint64_t> announced, std::size_t runs, std::uint32_t run) {
  Bytes frame{0x28, 0xB5, 0x2F, 0xFD};
  frame.push_back(announced ? 0xC0 : 0x00);  // an 8-byte content size or none; a window descriptor follows
  frame.push_back(0x38);                     // a 128 KiB window
  for (int i = 0; announced && i < 8; ++i) frame.push_back(static_cast<std::uint8_t>(*announced >> (8 * i)));
  for (std::size_t i = 0; i < runs; ++i) {
    const std::uint32_t header = (i + 1 == runs ? 1u : 0u) | (1u << 1) | (run << 3);
    for (int b = 0; b < 3; ++b) frame.push_back(static_cast<std::uint8_t>(header >> (8 * b)));
    frame.push_back(7);
  }
  return frame;
}

struct AnnouncedFrame {
  std::string name;
  Bytes frame;
  std::uint64_t limit;
  // Empty: the frame decodes; else the message, or its start when it ends in a space.
  std::string error;
};

void PrintTo(const AnnouncedFrame& c, std::ostream* out) { *out << c.name; }

class DecompressAnnouncedFrame : public ::testing::TestWithParam<AnnouncedFrame> {};

// A frame's announced size is judged before anything is reserved for it: above the limit it is refused
// as exceeding it (a valid frame decodes to exactly what it announces); within it the decoder finds a frame
// that holds less than announced.
TEST_P(DecompressAnnouncedFrame, IsJudgedBeforeItIsTrusted) {
  auto result = decompress_section(GetParam().frame, GetParam().limit);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->bytes.size(), 3000u);
    EXPECT_TRUE(std::all_of(result->bytes.begin(), result->bytes.end(), [](std::uint8_t b) { return b == 7; }));
    return;
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, IoErrorKind::InvalidData);
  if (GetParam().error.ends_with(' ')) {
    EXPECT_THAT(result.error().message, StartsWith(GetParam().error));
  } else {
    EXPECT_EQ(result.error().message, GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DecompressAnnouncedFrame,
    ::testing::Values(
        AnnouncedFrame{"AnnouncesWhatItHolds", rle_frame(3000, 3, 1000), kSectionDecompressionLimit, ""},
        AnnouncedFrame{"AnnouncesNothing", rle_frame(std::nullopt, 3, 1000), kSectionDecompressionLimit, ""},
        AnnouncedFrame{"AnnouncesATebibyte", rle_frame(std::uint64_t{1} << 40, 3, 1000), kSectionDecompressionLimit,
                       "decompressed section exceeds the 17179869184 byte load limit"},
        AnnouncedFrame{"AnnouncesMoreThanASmallLimit", rle_frame(5000, 3, 1000), 4096,
                       "decompressed section exceeds the 4096 byte load limit"},
        AnnouncedFrame{"AnnouncesAGibibyteAndHoldsLittle", rle_frame(std::uint64_t{1} << 30, 3, 1000),
                       kSectionDecompressionLimit, "invalid zstd section: "},
        AnnouncedFrame{"AnnouncesNothingAndOutgrowsTheLimit", rle_frame(std::nullopt, 64, 128u << 10), 1u << 20,
                       "decompressed section exceeds the 1048576 byte load limit"}),
    [](const auto& info) { return info.param.name; });

// The topology's payload limit is applied before decompressing too: a frame announcing more than the
// envelope accepts is refused with the envelope's text, one announcing more than the load limit with that
// limit's, and one announcing nothing is never decompressed past the smaller of the two.
struct TopologyFrame {
  std::string name;
  Bytes frame;
  std::uint64_t limit;
  std::string error;
};

void PrintTo(const TopologyFrame& c, std::ostream* out) { *out << c.name; }

class TopologyAnnouncedFrame : public ::testing::TestWithParam<TopologyFrame> {};

TEST_P(TopologyAnnouncedFrame, IsRefusedBeforeDecompressing) {
  storage::StringInterner names;
  auto decoded = decode_topology_section(GetParam().frame, names, GetParam().limit);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().message, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, TopologyAnnouncedFrame,
    ::testing::Values(
        TopologyFrame{"AnnouncesThreeGibibytes", rle_frame(std::uint64_t{3} << 30, 3, 1000), kSectionDecompressionLimit,
                      "binary payload envelope is invalid: payload is 3221225472 bytes; limit is 2147483648"},
        TopologyFrame{"AnnouncesATebibyte", rle_frame(std::uint64_t{1} << 40, 3, 1000), kSectionDecompressionLimit,
                      "decompressed section exceeds the 17179869184 byte load limit"},
        TopologyFrame{"AnnouncesMoreThanTheLoadLimit", rle_frame(std::uint64_t{3} << 30, 3, 1000), 1u << 20,
                      "decompressed section exceeds the 1048576 byte load limit"},
        TopologyFrame{"AnnouncesNothingAndOutgrowsTheLoadLimit", rle_frame(std::nullopt, 64, 128u << 10), 1u << 20,
                      "decompressed section exceeds the 1048576 byte load limit"}),
    [](const auto& info) { return info.param.name; });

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
