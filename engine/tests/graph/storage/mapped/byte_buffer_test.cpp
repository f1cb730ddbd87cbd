#include "graph/storage/mapped/byte_buffer.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace tessel::graph::storage::mapped {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(MmapByteBuffer, OpenRefusesFileShorterThanUsed) {
  TempDir dir;
  tessel::testing::write_file(dir / "b.bin", std::vector<std::uint8_t>(10, 7));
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
  auto at = buffer.append(std::string_view("abc"));
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(*at, 5u);
  EXPECT_EQ(fs::file_size(dir / "s.str"), 4096u);
  EXPECT_EQ(buffer.text(0, 8), "helloabc");
  auto file = tessel::testing::read_file(dir / "s.str");
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "helloabc");
}

TEST(MmapByteBuffer, GrowthFollowsTwiceTheNeed) {
  TempDir dir;
  auto buffer = MmapByteBuffer::from_vec(std::vector<std::uint8_t>(4000, 1));
  ASSERT_TRUE(buffer.spill_to_file(dir / "s.str").has_value());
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
  EXPECT_TRUE(heap.write_at(6, four));
  EXPECT_EQ(heap.bytes()[9], 4);
  EXPECT_FALSE(heap.write_at(7, four));
  ASSERT_TRUE(heap.spill_to_file(dir / "s.str").has_value());
  EXPECT_FALSE(heap.write_at(0, four));
  EXPECT_EQ(heap.bytes()[0], 0);
}

TEST(MmapByteBuffer, ReadOnlyMappingCopiesBeforeAppend) {
  TempDir dir;
  tessel::testing::write_file(dir / "r.str", bytes_of("abc"));
  auto buffer = MmapByteBuffer::open(dir / "r.str", 3, MapAccess::read_only);
  ASSERT_TRUE(buffer.has_value());
  EXPECT_FALSE(buffer->is_writable());
  ASSERT_TRUE(buffer->append(std::string_view("d")).has_value());
  EXPECT_FALSE(buffer->is_file_backed());
  EXPECT_EQ(buffer->text(0, 4), "abcd");
  EXPECT_EQ(tessel::testing::read_file(dir / "r.str"), bytes_of("abc"));
}

}  // namespace
}  // namespace tessel::graph::storage::mapped
