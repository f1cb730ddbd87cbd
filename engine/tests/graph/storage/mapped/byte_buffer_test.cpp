/*
 * Drives MmapByteBuffer through its two states, bytes on the heap and bytes in a mapped file, and
 * compares what the buffer reads back with what the disk holds. Heap buffers come from from_vec,
 * which copies, or from from_heap, which takes an array over; spill_to_file then moves them into a
 * file, while open starts from one that exists. An append after that fits into the slack of the
 * file, grows the file, or turns a read-only mapping into a heap copy. File sizes are checked to
 * the byte, so a changed growth rule shows up here first.
 */
#include "graph/storage/mapped/byte_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "support/temp_dir.hpp"

namespace tessel::graph::storage::mapped {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Bytes taken over without a copy: the array first holds a mark in every byte and is emptied, so that
// growth within its room meets old bytes; the text, a copy, later appends and a spill read only what the
// filling wrote.
TEST(MmapByteBuffer, BytesTakenOverReadWhatWasWrittenThroughAppendCopyAndSpill) {
  struct Filling {
    const char* label;
    void (*fill)(FilledArray<std::uint8_t>&);
    std::string_view text;
  };
  // The text of three zero bytes is given with its length, since a string_view made from the bare
  // literal would end at the first NUL and be empty.
  const Filling fillings[] = {
      {"nothing", [](FilledArray<std::uint8_t>&) {}, ""},
      {"grown with zeros", [](FilledArray<std::uint8_t>& a) { a.resize(3, 0); }, std::string_view("\0\0\0", 3)},
      {"grown unwritten, then written whole",
       [](FilledArray<std::uint8_t>& a) {
         // This resize names no value for the new bytes, so the memcpy has to cover all four; one
         // it missed could read back as the 0xA5 mark.
         a.resize(4);
         std::memcpy(a.data(), "wxyz", 4);
       },
       "wxyz"},
      {"inserted", [](FilledArray<std::uint8_t>& a) { a.insert(a.end(), {'a', 'b'}); }, "ab"},
  };
  for (const auto& filling : fillings) {
    FilledArray<std::uint8_t> bytes(64, 0xA5);
    bytes.clear();
    filling.fill(bytes);
    auto buffer = MmapByteBuffer::from_heap(std::move(bytes));
    EXPECT_EQ(buffer.text(0, buffer.len()), filling.text) << filling.label;
    const MmapByteBuffer copy = buffer;
    EXPECT_EQ(copy.text(0, copy.len()), filling.text) << filling.label;
    ASSERT_TRUE(buffer.append(std::string_view("!")).has_value());
    TempDir dir;
    ASSERT_TRUE(buffer.spill_to_file(dir / "spilled.bin").has_value());
    const std::string expected = std::string(filling.text) + "!";
    EXPECT_EQ(buffer.text(0, buffer.len()), expected) << filling.label;
    const auto in_file = tessel::testing::read_file(dir / "spilled.bin");
    // The longest text with its mark, "wxyz!", has 5 bytes, so the minimum spill size decides the
    // length of the file in every case and all that follows the text is slack.
    ASSERT_EQ(in_file.size(), MmapByteBuffer::kMinSpillBytes) << filling.label;
    EXPECT_EQ(std::string(in_file.begin(), in_file.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected)
        << filling.label;
    EXPECT_TRUE(std::all_of(in_file.begin() + static_cast<std::ptrdiff_t>(expected.size()), in_file.end(),
                            [](std::uint8_t byte) { return byte == 0; }))
        << filling.label << ": the slack past the bytes is zero";
  }
}

TEST(MmapByteBuffer, FromVecCopiesAndLeavesTheSource) {
  const std::vector<std::uint8_t> source = bytes_of("abc");
  auto buffer = MmapByteBuffer::from_vec(source);
  ASSERT_TRUE(buffer.write_at(0, bytes_of("X")));
  EXPECT_EQ(buffer.text(0, 3), "Xbc");
  EXPECT_EQ(source, bytes_of("abc"));
}

TEST(MmapByteBuffer, OpenRefusesFileShorterThanUsed) {
  TempDir dir;
  tessel::testing::write_file(dir / "b.bin", std::vector<std::uint8_t>(10, 7));
  // One byte more than the file holds is refused, and exactly its 10 bytes are accepted below,
  // with the file size as the capacity.
  auto refused = MmapByteBuffer::open(dir / "b.bin", 11, MapAccess::read_only);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(refused.error().message, "File too small for byte buffer");
  auto opened = MmapByteBuffer::open(dir / "b.bin", 10, MapAccess::read_only);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->capacity(), 10u);
  EXPECT_EQ(opened->len(), 10u);
}

TEST(MmapByteBuffer, EmptyFileGrowsToTwiceTheFirstAppend) {
  TempDir dir;
  tessel::testing::write_file(dir / "b.bin", {});
  auto buffer = MmapByteBuffer::open(dir / "b.bin", 0, MapAccess::read_write);
  ASSERT_TRUE(buffer.has_value());
  // The need is 0 + 5 bytes and the file has no room, so it grows to 2 * 5 = 10 bytes. The value
  // returned is the offset at which the appended bytes start.
  auto at = buffer->append(std::string_view("abcde"));
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(*at, 0u);
  EXPECT_EQ(fs::file_size(dir / "b.bin"), 10u);
  EXPECT_EQ(buffer->text(0, 5), "abcde");
}

TEST(MmapByteBuffer, SpillWritesPageAndLaterAppendsFitInPlace) {
  TempDir dir;
  auto buffer = MmapByteBuffer::from_vec(bytes_of("hello"));
  ASSERT_TRUE(buffer.spill_to_file(dir / "s.str").has_value());
  EXPECT_TRUE(buffer.is_file_backed());
  EXPECT_EQ(fs::file_size(dir / "s.str"), 4096u);
  // 5 + 3 = 8 bytes fit into the 4096 already there, so the file keeps its size.
  auto at = buffer.append(std::string_view("abc"));
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(*at, 5u);
  EXPECT_EQ(fs::file_size(dir / "s.str"), 4096u);
  EXPECT_EQ(buffer.text(0, 8), "helloabc");
  // Read through the file rather than the buffer: the append must be visible there although the
  // test calls nothing to flush it.
  auto file = tessel::testing::read_file(dir / "s.str");
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "helloabc");
}

TEST(MmapByteBuffer, GrowthFollowsTwiceTheNeed) {
  TempDir dir;
  auto buffer = MmapByteBuffer::from_vec(std::vector<std::uint8_t>(4000, 1));
  ASSERT_TRUE(buffer.spill_to_file(dir / "s.str").has_value());
  // 4000 + 200 = 4200 bytes no longer fit into the 4096 of the spill. The new size is twice the
  // need, 8400, and not twice the old capacity, which would be 8192.
  ASSERT_TRUE(buffer.append(std::vector<std::uint8_t>(200, 2)).has_value());
  EXPECT_EQ(fs::file_size(dir / "s.str"), 8400u);
  EXPECT_EQ(buffer.len(), 4200u);
  EXPECT_EQ(buffer.bytes()[3999], 1);
  EXPECT_EQ(buffer.bytes()[4000], 2);
}

TEST(MmapByteBuffer, WriteAtOnlyInsideHeapBytes) {
  TempDir dir;
  auto heap = MmapByteBuffer::from_vec(std::vector<std::uint8_t>(10, 0));
  const std::vector<std::uint8_t> four{1, 2, 3, 4};
  // 6 + 4 ends exactly at the length of 10 and is allowed; 7 + 4 = 11 would pass it and is
  // refused.
  EXPECT_TRUE(heap.write_at(6, four));
  EXPECT_EQ(heap.bytes()[9], 4);
  EXPECT_FALSE(heap.write_at(7, four));
  ASSERT_TRUE(heap.spill_to_file(dir / "s.str").has_value());
  // The range is valid, but the bytes now live in a file, where write_at refuses and changes
  // nothing.
  EXPECT_FALSE(heap.write_at(0, four));
  EXPECT_EQ(heap.bytes()[0], 0);
}

TEST(MmapByteBuffer, ReadOnlyMappingCopiesBeforeAppend) {
  TempDir dir;
  tessel::testing::write_file(dir / "r.str", bytes_of("abc"));
  auto buffer = MmapByteBuffer::open(dir / "r.str", 3, MapAccess::read_only);
  ASSERT_TRUE(buffer.has_value());
  EXPECT_FALSE(buffer->is_writable());
  // The append cannot write through a read-only mapping, so the bytes move to the heap first and
  // the file keeps its old content.
  ASSERT_TRUE(buffer->append(std::string_view("d")).has_value());
  EXPECT_FALSE(buffer->is_file_backed());
  EXPECT_EQ(buffer->text(0, 4), "abcd");
  EXPECT_EQ(tessel::testing::read_file(dir / "r.str"), bytes_of("abc"));
}

}  // namespace
}  // namespace tessel::graph::storage::mapped
