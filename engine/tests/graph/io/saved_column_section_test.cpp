#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "graph/io/file_bytes.hpp"
#include "graph/io/saved_column_section.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/io/section_frame_digests.hpp"
#include "graph/io/section_frames.hpp"
#include "support/temp_dir.hpp"

// A kept column section hands a column's bytes over either as one inflated range or written into the column's
// own arrays; both must give the payload's bytes, and the same error when a frame is damaged. A section kept
// in the file's mapping reads the same, and refuses a frame whose bytes changed in the file after it was kept.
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

// Compressed bytes written to a file and mapped from it, as an open maps a saved graph.
class MappedSection {
 public:
  explicit MappedSection(std::span<const std::uint8_t> compressed) {
    tessel::testing::write_file(path(), std::vector<std::uint8_t>(compressed.begin(), compressed.end()));
    const int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    const auto loaded = file_.load(fd, compressed.size(), path());
    ::close(fd);
    EXPECT_TRUE(loaded.has_value());
    EXPECT_TRUE(file_.mapped()) << "the section is larger than a file read into memory";
  }
  std::filesystem::path path() const { return dir_ / "section"; }
  std::span<const std::uint8_t> bytes() const { return file_.bytes(); }
  std::shared_ptr<const void> share() const { return file_.mapping_share(); }
  // Writes `byte` at `offset` of the file in place, as a writer that does not replace the file would.
  void write_in_place(std::size_t offset, std::uint8_t byte) const {
    const int fd = ::open(path().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, &byte, 1, static_cast<off_t>(offset)), 1);
    ::close(fd);
  }

 private:
  tessel::testing::TempDir dir_;
  FileBytes file_;
};

// A mapped section kept as the open keeps it, with the frame checksums its digest check took; none when the
// check takes none.
std::shared_ptr<const SavedColumnSection> keep_as_opened(const MappedSection& file, const std::string& name) {
  FramedSectionCheck checked = check_section_by_frames(StoredSection{file.bytes(), name, std::nullopt}, kKeptLimit);
  EXPECT_FALSE(checked.corrupt.has_value());
  if (!checked.frames) return nullptr;
  return SavedColumnSection::keep_mapped(file.bytes(), std::move(*checked.frames), file.share(), kKeptLimit, name);
}

enum class Kept { copied, mapped };

class SavedSectionRange : public ::testing::TestWithParam<std::tuple<KeptRangeCase, Kept>> {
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
  const auto& [range, kept] = GetParam();
  std::optional<MappedSection> file;
  if (kept == Kept::mapped) file.emplace(compressed_);
  // The mapping's own share goes before the reads: the kept section holds the mapping alone.
  const auto saved = kept == Kept::copied
                         ? SavedColumnSection::keep(compressed_, kKeptLimit)
                         : keep_as_opened(*file, "columns:T");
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
    ::testing::Combine(::testing::Values(KeptRangeCase{"InsideOneFrame", 1000, {10, 0, 5000}},
                      KeptRangeCase{"WholeFrameInOnePart", 0, {kFramePayload, 3}},
                      KeptRangeCase{"FramesWholeInsideParts", kFramePayload - 8,
                                    {8, kFramePayload, kFramePayload / 2 + 17}},
                      // The second frame lies 100 bytes into the second part, with room to spare.
                      KeptRangeCase{"FrameAtAnOffsetInAPart", kFramePayload - 150, {50, kFramePayload + 200}},
                      KeptRangeCase{"PartsCutInsideFrames", 7, {kFramePayload - 100, 300, kFramePayload + 11, 500}},
                      KeptRangeCase{"EndsInsideTheLastFrame", kFramePayload + 1, {kFramePayload + kFramePayload / 2 + 15}},
                      KeptRangeCase{"WholePayloadOnePart", 0, {2 * kFramePayload + kFramePayload / 2 + 17}}),
                       ::testing::Values(Kept::copied, Kept::mapped)),
    [](const auto& info) {
      return std::get<0>(info.param).name + (std::get<1>(info.param) == Kept::mapped ? "Mapped" : "Copied");
    });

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

struct ChangedCase {
  std::string name;
  // The frame whose compressed bytes change in the file after the section was kept, and the payload range read.
  std::size_t changed_frame;
  std::uint64_t begin;
  std::uint64_t end;
  bool refused;
};
void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.name; }

class SavedSectionChanged : public ::testing::TestWithParam<ChangedCase> {};

// A frame changed in the file under the mapping is refused with the same error by both reads, whatever the
// change would decode to; a range over frames that did not change still reads the payload.
TEST_P(SavedSectionChanged, RefusedWhereItsFramesChanged) {
  const ChangedCase& c = GetParam();
  const std::vector<std::uint8_t> payload = distinct_bytes(3 * kFramePayload);
  auto compressed = compress_section(payload, 1);
  ASSERT_TRUE(compressed.has_value());
  const auto frames = walk_section_frames(*compressed, kKeptLimit);
  ASSERT_TRUE(frames.has_value());
  ASSERT_EQ(frames->frames.size(), 3u);
  const MappedSection file(*compressed);
  const auto saved = keep_as_opened(file, "columns:Fn");
  ASSERT_NE(saved, nullptr);
  // The last byte of a frame is its content checksum: changed, the frame still parses and its blocks inflate.
  const SectionFrame& changed = frames->frames[c.changed_frame];
  const std::size_t at = changed.compressed_offset + changed.compressed_size - 1;
  file.write_in_place(at, static_cast<std::uint8_t>((*compressed)[at] ^ 0x01));

  const auto whole = saved->payload_range(c.begin, c.end);
  std::vector<std::uint8_t> first(10);
  std::vector<std::uint8_t> rest(c.end - c.begin - 10);
  const std::vector<std::span<std::uint8_t>> parts = {first, rest};
  const auto written = saved->payload_into(c.begin, c.end, parts);
  if (!c.refused) {
    ASSERT_TRUE(whole.has_value()) << whole.error().message;
    ASSERT_TRUE(written.has_value()) << written.error().message;
    const std::vector<std::uint8_t> expected(payload.begin() + c.begin, payload.begin() + c.end);
    EXPECT_TRUE(std::equal(whole->bytes.begin(), whole->bytes.end(), expected.begin(), expected.end()));
    std::vector<std::uint8_t> joined(first);
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(joined, expected);
    return;
  }
  const std::string refusal =
      "the 'columns:Fn' section of this .tsl file changed after the graph was opened from it: its columns are read "
      "from the file when first needed, and these bytes are no longer the ones the open checked. Open the graph again.";
  ASSERT_FALSE(whole.has_value());
  EXPECT_EQ(whole.error().message, refusal);
  EXPECT_EQ(whole.error().kind, IoErrorKind::InvalidData);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message, refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SavedSectionChanged,
    ::testing::Values(ChangedCase{"InTheFrameRead", 1, kFramePayload + 5, kFramePayload + 500, true},
                      ChangedCase{"InOneOfTheFramesRead", 2, kFramePayload - 100, 2 * kFramePayload + 100, true},
                      ChangedCase{"InTheFirstFrameRead", 0, 0, 2 * kFramePayload, true},
                      ChangedCase{"InAnotherFrame", 2, 100, kFramePayload + 100, false},
                      ChangedCase{"InTheFrameBefore", 0, kFramePayload, 3 * kFramePayload, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::io
