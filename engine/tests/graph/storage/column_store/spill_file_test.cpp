#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <vector>

#include "graph/storage/column_store/spill_part.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::column_store {
namespace {

constexpr std::size_t kPartBytes = kSpillThresholdBytes;

std::vector<std::uint8_t> pattern(std::uint8_t seed, std::size_t index) {
  std::vector<std::uint8_t> bytes(kPartBytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed * 31 + index * 7 + i % 251);
  return bytes;
}

std::uint64_t spill_number(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();  // "column_<n>"
  return std::stoull(stem.substr(stem.find('_') + 1));
}

// One side of the race: spills `parts` parts, reports that it is done, waits until both sides are, then
// checks that every mapping still shows what this process wrote. The exit code says what went wrong.
[[noreturn]] void spill_and_verify(const std::filesystem::path& dir, std::uint8_t seed, int go_fd, int done_fd,
                                   int verify_fd) {
  constexpr std::size_t parts = 16;
  char byte = 0;
  if (::read(go_fd, &byte, 1) != 1) ::_exit(10);
  std::vector<mapped::MmapByteBuffer> buffers;
  for (std::size_t i = 0; i < parts; ++i) {
    const auto bytes = pattern(seed, i);
    auto buffer = spill_or_copy_bytes(bytes, dir, "dat");
    if (!buffer) ::_exit(11);
    if (!buffer->is_file_backed()) ::_exit(12);
    buffers.push_back(std::move(*buffer));
  }
  if (::write(done_fd, "d", 1) != 1) ::_exit(13);
  if (::read(verify_fd, &byte, 1) != 1) ::_exit(14);
  for (std::size_t i = 0; i < parts; ++i) {
    const auto expected = pattern(seed, i);
    const auto seen = buffers[i].bytes();
    if (!std::equal(seen.begin(), seen.end(), expected.begin(), expected.end())) ::_exit(20);
  }
  ::_exit(0);
}

TEST(SpillFiles, TwoProcessesSpillingIntoOneDirectoryKeepTheirOwnFiles) {
  const tessel::testing::TempDir dir;
  // A write to the pipe of a child that died must fail, not kill the test.
  struct IgnorePipeSignal {
    void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
    ~IgnorePipeSignal() { std::signal(SIGPIPE, previous); }
  } ignore_pipe_signal;
  // Both children start from the same counter value, so without exclusive creation they would write the
  // same names and truncate each other's mapped files.
  std::array<int, 2> go{}, done{}, verify{};
  ASSERT_EQ(::pipe(go.data()), 0);
  ASSERT_EQ(::pipe(done.data()), 0);
  ASSERT_EQ(::pipe(verify.data()), 0);
  std::array<pid_t, 2> children{};
  for (std::uint8_t side = 0; side < 2; ++side) {
    children[side] = ::fork();
    ASSERT_GE(children[side], 0);
    if (children[side] == 0) spill_and_verify(dir.path(), side + 1, go[0], done[1], verify[0]);
  }
  // Only the children keep these ends: a child that dies then closes the last writer of `done`, and the
  // parent's read below ends instead of waiting forever.
  for (const int fd : {go[0], done[1], verify[0]}) ::close(fd);
  ASSERT_EQ(::write(go[1], "gg", 2), 2);
  char acks[2] = {};
  for (int seen = 0; seen < 2;) {
    const ssize_t n = ::read(done[0], acks + seen, static_cast<std::size_t>(2 - seen));
    if (n <= 0) break;  // a child died before reporting; its exit status says why
    seen += static_cast<int>(n);
  }
  (void)!::write(verify[1], "vv", 2);  // a dead child's pipe end is gone; its status is checked below
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "a spilling process was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  for (const int fd : {go[1], done[0], verify[1]}) ::close(fd);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
    struct stat info {};
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
  }
  EXPECT_EQ(files, 32u);
}

TEST(SpillFiles, PlantedLinksAreSkippedNeverFollowed) {
  const tessel::testing::TempDir dir;
  const tessel::testing::TempDir elsewhere;
  const auto first = write_spill_file(pattern(1, 0), dir.path(), "dat");
  ASSERT_TRUE(first.has_value()) << first.error().message;
  // Plant links at the next names the counter will hand out, each pointing at a file outside.
  const std::filesystem::path victim = elsewhere / "victim";
  const std::vector<std::uint8_t> original = {1, 2, 3};
  ASSERT_TRUE(mapped::write_whole_file(victim, original.data(), original.size()).has_value());
  std::set<std::filesystem::path> planted;
  for (std::uint64_t n = spill_number(*first) + 1; n <= spill_number(*first) + 5; ++n) {
    const auto link = dir.path() / ("column_" + std::to_string(n) + ".dat");
    std::filesystem::create_symlink(victim, link);
    planted.insert(link);
  }
  const auto bytes = pattern(2, 0);
  auto buffer = spill_or_copy_bytes(bytes, dir.path(), "dat");
  ASSERT_TRUE(buffer.has_value()) << buffer.error().message;
  ASSERT_NE(buffer->backing_path(), nullptr);
  EXPECT_FALSE(planted.contains(*buffer->backing_path()));
  EXPECT_TRUE(std::ranges::equal(buffer->bytes(), bytes));
  EXPECT_EQ(tessel::testing::read_file(victim), original);
  for (const auto& link : planted) EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
}

TEST(SpillFiles, ADirectoryThatCannotBeWrittenFailsWithTheSpillContext) {
  const tessel::testing::TempDir dir;
  const std::filesystem::path not_a_dir = dir / "file";
  const std::vector<std::uint8_t> one = {1};
  ASSERT_TRUE(mapped::write_whole_file(not_a_dir, one.data(), one.size()).has_value());
  const auto written = write_spill_file(pattern(3, 0), not_a_dir, "dat");
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().message.starts_with("creating the spill directory '" + not_a_dir.string() + "': "))
      << written.error().message;
}

}  // namespace
}  // namespace tessel::graph::storage::column_store
