#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "graph/io/save_driver.hpp"
#include "graph/io/writer_lock.hpp"
#include "graph/io/io_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

using ::testing::HasSubstr;

// A child process that takes the lock with a label, reports through a pipe and holds it until its parent
// closes the other pipe.
class LockHolder {
 public:
  LockHolder(const std::filesystem::path& path, const std::string& label) {
    int ready[2], release[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      auto result = acquire_writer_lock(path, std::chrono::nanoseconds(0), label);
      const char ok = std::holds_alternative<WriterLockGuard>(result) ? 'y' : 'n';
      (void)::write(ready[1], &ok, 1);
      char ignored;
      (void)::read(release[0], &ignored, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 'n';
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    ::close(ready[0]);
  }
  ~LockHolder() {
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

TEST(WriterLock, SecondWriterIsRefusedNamingTheHolder) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl";
  LockHolder holder(path, "lease\tof the\nserver ");
  auto probe = probe_writer_lock(path);
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->holder.pid, std::optional<std::uint32_t>(static_cast<std::uint32_t>(holder.pid())));
  EXPECT_EQ(probe->holder.label, std::optional<std::string>("lease of the server"));
  EXPECT_THAT(probe->error.message,
              ::testing::StartsWith(path.string() + " is open for writing by \"lease of the server\" (pid " +
                                    std::to_string(holder.pid()) + ", since "));
  EXPECT_THAT(probe->error.message, HasSubstr("deleting " + path.string() + ".lock does not release it."));

  auto graph = testing::sample_graph();
  auto saved = save_graph_locked(graph, path);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, probe->error.message);
  EXPECT_FALSE(std::filesystem::exists(path));

  auto acquired = acquire_writer_lock(path, std::chrono::milliseconds(0), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<WriterLockBusy>(acquired));
}

TEST(WriterLock, LockOfTheCallingProcessIsFreeForItsProbeButRefusedToASecondAcquisition) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl";
  auto first = acquire_writer_lock(path, std::chrono::nanoseconds(0), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<WriterLockGuard>(first));
  EXPECT_FALSE(probe_writer_lock(path).has_value());
  auto graph = testing::sample_graph();
  EXPECT_TRUE(save_graph_locked(graph, path).has_value());
  auto second = acquire_writer_lock(path, std::chrono::milliseconds(20), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<WriterLockBusy>(second));
  EXPECT_THAT(std::get<WriterLockBusy>(second).error.message,
              HasSubstr("is open for writing by this same process (pid " + std::to_string(::getpid()) +
                        "), which has not closed an earlier open() of it"));
  std::get<WriterLockGuard>(first).release();
  std::ifstream owner(path.string() + ".lock-owner");
  std::string text((std::istreambuf_iterator<char>(owner)), {});
  EXPECT_THAT(text, ::testing::MatchesRegex("pid=[0-9]+\nsince=[0-9T:Z-]+\nreleased=[0-9T:Z-]+\n"));
}

TEST(WriterLock, ProbeOfAPathWithoutLockFileIsFreeAndCreatesNothing) {
  tessel::testing::TempDir dir;
  EXPECT_FALSE(probe_writer_lock(dir / "g.tsl").has_value());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(WriterLock, OwnerRecordReadsTrimmedAndToleratesCarriageReturns) {
  tessel::testing::TempDir dir;
  tessel::testing::write_file(dir / "o", std::vector<std::uint8_t>{});
  { std::ofstream(dir / "o") << "pid= 4242 \r\nsince=2026-12-12T15:57:10Z\r\nlabel=  lease \r\nother=x\n"; }
  const LeaseHolder holder = read_lock_owner(dir / "o");
  EXPECT_EQ(holder.pid, std::optional<std::uint32_t>(4242));
  EXPECT_EQ(holder.since, std::optional<std::string>("2026-12-12T15:57:10Z"));
  EXPECT_EQ(holder.label, std::optional<std::string>("lease"));
  EXPECT_EQ(writer_lock_busy_message("g", "g.lock", LeaseHolder{std::nullopt, std::nullopt, "x"}).substr(0, 31),
            "g is open for writing by \"x\"; o");
  EXPECT_THAT(writer_lock_busy_message("g", "g.lock", LeaseHolder{}), HasSubstr("by another process;"));
  EXPECT_THAT(writer_lock_busy_message("g", "g.lock", LeaseHolder{7, std::nullopt, std::nullopt}), HasSubstr("by pid 7;"));
}

TEST(WriterLock, AcquisitionRemovesTemporaryFilesOfDeadProcessesOnly) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl";
  // A process id that certainly names no process: a child that has exited and been reaped.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead);
  const std::string own = std::to_string(::getpid());
  const std::vector<std::string> names = {"g.tsl.tmp." + d + ".7", "g.tsl.tmp." + d + ".x", "g.tsl.tmp.0.7",
                                          "g.tsl.tmp." + own + ".3", "g.tsl.tmp.1.3", "other.tsl.tmp." + d + ".1"};
  for (const auto& name : names) tessel::testing::write_file(dir / name, {1});
  auto guard = acquire_writer_lock(path, std::chrono::nanoseconds(0), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<WriterLockGuard>(guard));
  for (const auto& name : names) {
    const bool should_remain = name != "g.tsl.tmp." + d + ".7";
    EXPECT_EQ(std::filesystem::exists(dir / name), should_remain) << name;
  }
}

}  // namespace
}  // namespace tessel::graph::io
