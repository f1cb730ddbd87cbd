#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graph/io/saved_column_section.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/io/section_frames.hpp"

// A kept column section hands a column's bytes over either as one inflated range or written into the column's
// own arrays; both must give the payload's bytes, and the same error when a frame is damaged.
namespace tessel::graph::io {
namespace {

constexpr std::uint64_t kKeptLimit = std::uint64_t{1} << 30;
constexpr std::uint64_t kFramePayload = kSectionFrameInputBytes;

// Bytes that tell their positions apart: a frame boundary misplaced by one byte changes what is read.
std::vector<std::uint8_t> distinct_bytes(std::size_t size) {
  std::vector<std::uint8_t> payload(size);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    payload[i] = static_cast<std::uint8_t>((state >> 16) ^ (i % 251));
  }
  return payload;
}

struct KeptRangeCase {
  std::string name;
  std::uint64_t begin;
  // The lengths of the parts, laid end to end from `begin`.
  std::vector<std::uint64_t> parts;
};
void PrintTo(const KeptRangeCase& c, std::ostream* os) { *os << c.name; }

class SavedSectionRange : public ::testing::TestWithParam<KeptRangeCase> {
 protected:
  static void SetUpTestSuite() {
    payload_ = distinct_bytes(2 * kFramePayload + kFramePayload / 2 + 17);
    auto compressed = compress_section(payload_, 2);
    ASSERT_TRUE(compressed.has_value());
    compressed_ = std::move(*compressed);
  }
  inline static std::vector<std::uint8_t> payload_;
  inline static SectionBytes compressed_;
};

TEST_P(SavedSectionRange, WrittenIntoPartsAsInflatedWhole) {
  const KeptRangeCase& range = GetParam();
  const auto saved = SavedColumnSection::keep(compressed_, kKeptLimit);
  ASSERT_NE(saved, nullptr) << "a section of several frames is kept";
  std::uint64_t end = range.begin;
  for (const std::uint64_t length : range.parts) end += length;
  ASSERT_LE(end, payload_.size());
  const std::vector<std::uint8_t> expected(payload_.begin() + range.begin, payload_.begin() + end);

  const auto whole = saved->payload_range(range.begin, end);
  ASSERT_TRUE(whole.has_value()) << whole.error().message;
  EXPECT_TRUE(std::equal(whole->bytes.begin(), whole->bytes.end(), expected.begin(), expected.end()));

  std::vector<std::vector<std::uint8_t>> arrays;
  for (const std::uint64_t length : range.parts) arrays.emplace_back(length, 0xA5);
  std::vector<std::span<std::uint8_t>> parts(arrays.begin(), arrays.end());
  const auto written = saved->payload_into(range.begin, end, parts);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  std::vector<std::uint8_t> joined;
  for (const auto& array : arrays) joined.insert(joined.end(), array.begin(), array.end());
  EXPECT_EQ(joined, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SavedSectionRange,
    ::testing::Values(KeptRangeCase{"InsideOneFrame", 1000, {10, 0, 5000}},
                      KeptRangeCase{"WholeFrameInOnePart", 0, {kFramePayload, 3}},
                      KeptRangeCase{"FramesWholeInsideParts", kFramePayload - 8,
                                    {8, kFramePayload, kFramePayload / 2 + 17}},
                      // The second frame lies 100 bytes into the second part, with room to spare.
                      KeptRangeCase{"FrameAtAnOffsetInAPart", kFramePayload - 150, {50, kFramePayload + 200}},
                      KeptRangeCase{"PartsCutInsideFrames", 7, {kFramePayload - 100, 300, kFramePayload + 11, 500}},
                      KeptRangeCase{"EndsInsideTheLastFrame", kFramePayload + 1, {kFramePayload + kFramePayload / 2 + 15}},
                      KeptRangeCase{"WholePayloadOnePart", 0, {2 * kFramePayload + kFramePayload / 2 + 17}}),
    [](const auto& info) { return info.param.name; });

// A damaged frame: written into parts, the range fails with the error the inflated range gives.
TEST(SavedSectionDamage, PartsFailAsTheInflatedRange) {
  const std::vector<std::uint8_t> payload = distinct_bytes(2 * kFramePayload + 100);
  auto compressed = compress_section(payload, 1);
  ASSERT_TRUE(compressed.has_value());
  const auto frames = walk_section_frames(*compressed, kKeptLimit);
  ASSERT_TRUE(frames.has_value());
  ASSERT_GE(frames->frames.size(), 2u);
  // A byte in the middle of the second frame's compressed bytes.
  const SectionFrame& second = frames->frames[1];
  (*compressed)[second.compressed_offset + second.compressed_size / 2] ^= 0x5A;
  const auto saved = SavedColumnSection::keep(*compressed, kKeptLimit);
  ASSERT_NE(saved, nullptr);
  const std::uint64_t begin = kFramePayload - 10;
  const std::uint64_t end = kFramePayload + 10;
  const auto whole = saved->payload_range(begin, end);
  ASSERT_FALSE(whole.has_value());
  std::vector<std::uint8_t> first(12);
  std::vector<std::uint8_t> rest(8);
  const std::vector<std::span<std::uint8_t>> parts = {first, rest};
  const auto written = saved->payload_into(begin, end, parts);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message, whole.error().message);
  EXPECT_EQ(written.error().kind, whole.error().kind);
}

}  // namespace
}  // namespace tessel::graph::io
