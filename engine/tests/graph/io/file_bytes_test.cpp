#include "graph/io/file_bytes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

// A load forgets the pages of sections it has decoded: bytes read into memory stay as they were (nothing
// could bring them back), a mapping reads the file again, whatever part is forgotten and however often.
struct ForgetCase {
  std::string name;
  std::size_t size;
  bool mapped;
};

void PrintTo(const ForgetCase& c, std::ostream* out) { *out << c.name; }

class FileBytesForget : public ::testing::TestWithParam<ForgetCase> {};

TEST_P(FileBytesForget, BytesReadTheSameAfterTheirPagesAreForgotten) {
  const ForgetCase& c = GetParam();
  std::vector<std::uint8_t> contents(c.size);
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12) + 1);
  tessel::testing::TempDir dir;
  tessel::testing::write_file(dir / "g.tsl", contents);
  const int fd = ::open((dir / "g.tsl").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileBytes bytes;
  ASSERT_TRUE(bytes.load(fd, c.size, dir / "g.tsl").has_value());
  ::close(fd);
  ASSERT_EQ(bytes.mapped(), c.mapped);
  const std::span<const std::uint8_t> all = bytes.bytes();
  ASSERT_TRUE(std::ranges::equal(all, contents));
  bytes.forget_pages(all.subspan(100, all.size() / 2));
  EXPECT_TRUE(std::ranges::equal(all, contents));
  bytes.forget_pages(all);
  bytes.forget_pages(all.first(0));
  EXPECT_TRUE(std::ranges::equal(all, contents));
}

INSTANTIATE_TEST_SUITE_P(Files, FileBytesForget,
                         ::testing::Values(ForgetCase{"ReadIntoMemory", kReadWholeFileBytes, false},
                                           ForgetCase{"Mapped", kReadWholeFileBytes + 1, true},
                                           ForgetCase{"MappedOfManyPages", std::size_t{3} << 20, true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::io
