#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>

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
  auto probed = probe_writer_lock(path);
  ASSERT_TRUE(probed.has_value()) << probed.error().message;
  const std::optional<WriterLockBusy>& probe = *probed;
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
  EXPECT_EQ(probe_writer_lock(path), std::nullopt);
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
  EXPECT_EQ(probe_writer_lock(dir / "g.tsl"), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The save holds the lock until its file is in place: a writer that asks at any step of the write is
// refused, naming the saving process, and the lock is free again once the save is over.
TEST(WriterLock, SaveHoldsTheLockAcrossEveryStepOfTheWrite) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl";
  const std::string expected = path.string() + " is open for writing by this same process (pid " +
                               std::to_string(::getpid()) +
                               "), which has not closed an earlier open() of it; only one process may write a graph "
                               "at a time. The lock is released automatically when that process exits, even on a "
                               "crash — deleting " +
                               path.string() + ".lock does not release it.";
  std::vector<std::string> steps;
  std::vector<std::string> refusals;
  std::vector<int> child_locks;
  FileWriteOptions options;
  options.on_step = [&](std::string_view step) {
    steps.emplace_back(step);
    // A second description in this process is refused like another process would be.
    auto second = acquire_writer_lock(path, std::chrono::nanoseconds(0), std::nullopt);
    refusals.push_back(std::holds_alternative<WriterLockBusy>(second) ? std::get<WriterLockBusy>(second).error.message
                                                                      : "acquired");
    // Another process: a child that only tries the lock (nothing but system calls after the fork).
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open((path.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
      ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    child_locks.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  };
  auto graph = testing::sample_graph();
  ASSERT_TRUE(save_graph_locked(graph, path, options).has_value());
  ASSERT_FALSE(steps.empty());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(refusals[i], expected) << "at step " << steps[i];
    EXPECT_EQ(child_locks[i], 0) << "another process took the lock at step " << steps[i];
  }
  EXPECT_EQ(steps.back(), "directory synced");
  auto after = acquire_writer_lock(path, std::chrono::nanoseconds(0), std::nullopt);
  EXPECT_TRUE(std::holds_alternative<WriterLockGuard>(after));
}

// A lock file that cannot be opened for a reason other than its absence says nothing about the holder: the
// probe and the save report the operating system's error instead of taking the lock for free. A link or a
// special file at the lock's name is refused the same way, before anything is created or locked through it.
struct UnopenableLock {
  std::string name;
  // Makes the lock file of dir/"g.tsl" unopenable; answers the graph path to use.
  std::function<std::filesystem::path(const std::filesystem::path& dir)> arrange;
  std::string os_error;
};

void PrintTo(const UnopenableLock& c, std::ostream* out) { *out << c.name; }

class WriterLockUnopenable : public ::testing::TestWithParam<UnopenableLock> {};

TEST_P(WriterLockUnopenable, IsAnErrorNotFree) {
  tessel::testing::TempDir dir;
  const std::filesystem::path path = GetParam().arrange(dir.path());
  auto probe = probe_writer_lock(path);
  ASSERT_FALSE(probe.has_value());
  EXPECT_EQ(probe.error().message, GetParam().os_error);
  auto graph = testing::sample_graph();
  auto saved = save_graph_locked(graph, path);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "could not take the writer lock " + path.string() + ".lock: " + GetParam().os_error);
  EXPECT_FALSE(std::filesystem::exists(path));
  // What a planted link names is neither made nor touched.
  const std::filesystem::path target = dir.path() / "target";
  if (std::filesystem::exists(std::filesystem::symlink_status(target))) {
    EXPECT_EQ(tessel::testing::read_file(target), std::vector<std::uint8_t>{7});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, WriterLockUnopenable,
    ::testing::Values(
        // Mode bits cannot refuse root, so the cases are ones that hold for every user.
        UnopenableLock{"ParentIsARegularFile",
                       [](const std::filesystem::path& dir) {
                         tessel::testing::write_file(dir / "plain", {1});
                         return dir / "plain" / "g.tsl";
                       },
                       "Not a directory (os error 20)"},
        UnopenableLock{"LockFileIsALinkLoop",
                       [](const std::filesystem::path& dir) {
                         std::filesystem::create_symlink("g.tsl.lock", dir / "g.tsl.lock");
                         return dir / "g.tsl";
                       },
                       "it is a symbolic link, and the lock is never taken through one"},
        UnopenableLock{"LockFileIsALinkToAFile",
                       [](const std::filesystem::path& dir) {
                         tessel::testing::write_file(dir / "target", {7});
                         std::filesystem::create_symlink(dir / "target", dir / "g.tsl.lock");
                         return dir / "g.tsl";
                       },
                       "it is a symbolic link, and the lock is never taken through one"},
        UnopenableLock{"LockFileIsADanglingLink",
                       [](const std::filesystem::path& dir) {
                         std::filesystem::create_symlink(dir / "target", dir / "g.tsl.lock");
                         return dir / "g.tsl";
                       },
                       "it is a symbolic link, and the lock is never taken through one"},
        UnopenableLock{"LockFileIsANamedPipe",
                       [](const std::filesystem::path& dir) {
                         EXPECT_EQ(::mkfifo((dir / "g.tsl.lock").c_str(), 0600), 0);
                         return dir / "g.tsl";
                       },
                       "it is not a regular file"}),
    [](const auto& info) { return info.param.name; });

// An owner record planted as a link or a named pipe refuses the lock as a planted lock file does (a save finds
// its own process's lease by the record), and is never written or read through: the linked file keeps its bytes,
// a dangling link makes nothing, and a pipe, which a blocking open would wait on for ever, is passed over by a
// second taker and a probe while another process holds the lock.
struct PlantedOwnerRecord {
  std::string name;
  std::function<void(const std::filesystem::path& owner, const std::filesystem::path& target)> plant;
  std::string refusal;
};

void PrintTo(const PlantedOwnerRecord& c, std::ostream* out) { *out << c.name; }

class WriterLockPlantedOwnerRecord : public ::testing::TestWithParam<PlantedOwnerRecord> {};

TEST_P(WriterLockPlantedOwnerRecord, RefusesTheLockAndIsNeverWrittenOrReadThrough) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl";
  const auto owner = dir / "g.tsl.lock-owner";
  const auto target = dir / "target";
  GetParam().plant(owner, target);
  const bool target_existed = std::filesystem::exists(target);
  auto refused = acquire_writer_lock(path, std::chrono::nanoseconds(0), std::string("first"));
  ASSERT_TRUE(std::holds_alternative<IoError>(refused));
  EXPECT_EQ(std::get<IoError>(refused).message, GetParam().refusal);
  auto graph = testing::sample_graph();
  auto saved = save_graph_locked(graph, path);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "could not take the writer lock " + path.string() + ".lock: " + GetParam().refusal);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Planted while another process holds the lock: the refusal names a holder it cannot read.
  std::filesystem::remove(owner);
  {
    LockHolder holder(path, "holder");
    std::filesystem::remove(owner);
    GetParam().plant(owner, target);
    auto busy = acquire_writer_lock(path, std::chrono::nanoseconds(0), std::string("second"));
    ASSERT_TRUE(std::holds_alternative<WriterLockBusy>(busy));
    EXPECT_THAT(std::get<WriterLockBusy>(busy).error.message, HasSubstr("by another process;"));
    auto probed = probe_writer_lock(path);
    ASSERT_TRUE(probed.has_value());
    EXPECT_TRUE(probed->has_value());
  }
  if (target_existed) {
    EXPECT_EQ(tessel::testing::read_file(target), std::vector<std::uint8_t>{7});
  } else {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, WriterLockPlantedOwnerRecord,
    ::testing::Values(
        PlantedOwnerRecord{"LinkToAFile",
                           [](const std::filesystem::path& owner, const std::filesystem::path& target) {
                             if (!std::filesystem::exists(target)) tessel::testing::write_file(target, {7});
                             std::filesystem::create_symlink(target, owner);
                           },
                           "its owner record g.tsl.lock-owner is a symbolic link, and the lock is never taken through one"},
        PlantedOwnerRecord{"DanglingLink",
                           [](const std::filesystem::path& owner, const std::filesystem::path& target) {
                             std::filesystem::create_symlink(target, owner);
                           },
                           "its owner record g.tsl.lock-owner is a symbolic link, and the lock is never taken through one"},
        PlantedOwnerRecord{"NamedPipe",
                           [](const std::filesystem::path& owner, const std::filesystem::path&) {
                             EXPECT_EQ(::mkfifo(owner.c_str(), 0600), 0);
                           },
                           "its owner record g.tsl.lock-owner is not a regular file"}),
    [](const auto& info) { return info.param.name; });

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
