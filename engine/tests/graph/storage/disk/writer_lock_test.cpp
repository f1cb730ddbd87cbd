#include "graph/storage/disk/writer_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"
#include "graph/storage/disk/disk_test_files.hpp"

namespace tessel::graph::storage::disk {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;
using test_files::read_text;
using test_files::write_text;


std::string pid_line(pid_t pid) { return "pid=" + std::to_string(pid) + "\n"; }

// A child process that tries to take the root's lock and reports through its exit code: 0 taken,
// 1 refused with the active-writer text, 2 anything else.
int lock_attempt_in_child(const fs::path& root) {
  const pid_t child = ::fork();
  if (child == 0) {
    DiskWriterLockSlot slot;
    auto lock = disk_writer_lock_acquire(slot, root);
    if (lock) ::_exit(0);
    const std::string expected = "disk graph " + root.string() + " already has an active writer: ";
    ::_exit(lock.error().message.starts_with(expected) ? 1 : 2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DiskWriterLock, SecondProcessIsRefusedUntilTheHolderLetsGo) {
  TempDir dir;
  DiskWriterLockSlot slot;
  auto lock = disk_writer_lock_acquire(slot, dir.path());
  ASSERT_TRUE(lock.has_value()) << lock.error().message;
  EXPECT_EQ(read_text(dir / ".tessel.lock"), pid_line(::getpid()));
  EXPECT_EQ(lock_attempt_in_child(dir.path()), 1);
  lock->reset();
  EXPECT_TRUE(fs::exists(dir / ".tessel.lock"));
  EXPECT_EQ(lock_attempt_in_child(dir.path()), 0);
}

TEST(DiskWriterLock, SameSlotReusesItsLockAnotherSlotIsRefused) {
  TempDir dir;
  DiskWriterLockSlot slot;
  auto first = disk_writer_lock_acquire(slot, dir.path());
  auto again = disk_writer_lock_acquire(slot, dir.path());
  ASSERT_TRUE(first.has_value() && again.has_value());
  EXPECT_EQ(first->get(), again->get());

  DiskWriterLockSlot other;
  auto refused = disk_writer_lock_acquire(other, dir.path());
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message.starts_with("disk graph " + dir.path().string() + " already has an active writer: "))
      << refused.error().message;

  auto elsewhere = disk_writer_lock_acquire(slot, dir / "second");
  ASSERT_TRUE(elsewhere.has_value());
  EXPECT_NE(elsewhere->get(), first->get());
}

TEST(DiskWriterLock, EndedOwnershipIsRefused) {
  TempDir dir;
  DiskWriterLockSlot slot;
  slot.ownership_ended = true;
  auto refused = disk_writer_lock_acquire(slot, dir.path());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "disk writer ownership has ended");
  EXPECT_EQ(refused.error().kind, IoErrorKind::PermissionDenied);
}

// A lock file that is a link, to a file or to nothing: refused with a text that names the lock file and says
// it is a link, and nothing is written or created through it.
class LockFileLink : public ::testing::TestWithParam<bool> {};

TEST_P(LockFileLink, IsRefusedNamingTheLockFile) {
  const bool target_exists = GetParam();
  TempDir dir;
  const fs::path target = dir / "elsewhere";
  if (target_exists) write_text(target, "kept\n");
  const fs::path root = dir / "root";
  fs::create_directories(root);
  fs::create_symlink(target, root / ".tessel.lock");
  DiskWriterLockSlot slot;
  auto lock = disk_writer_lock_acquire(slot, root);
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().message, "the writer lock file " + (root / ".tessel.lock").string() +
                                      " is a symbolic link; the lock is never taken through a link. Remove the link "
                                      "so that a plain lock file can be created there (Too many levels of symbolic "
                                      "links (os error 40))");
  EXPECT_EQ(fs::exists(target), target_exists);
  if (target_exists) {
    EXPECT_EQ(read_text(target), "kept\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, LockFileLink, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ToAFile" : "Dangling"; });

// A lock file that is a named pipe or a directory: refused with a text that names the lock file, before
// anything is locked or written into it (a pipe would take the holder's record into its buffer).
class LockFileSpecial : public ::testing::TestWithParam<bool> {};

TEST_P(LockFileSpecial, IsRefusedNamingTheLockFile) {
  TempDir dir;
  const fs::path root = dir / "root";
  fs::create_directories(root);
  const fs::path lock_file = root / ".tessel.lock";
  if (GetParam()) {
    ASSERT_EQ(::mkfifo(lock_file.c_str(), 0600), 0);
  } else {
    fs::create_directories(lock_file);
  }
  DiskWriterLockSlot slot;
  auto lock = disk_writer_lock_acquire(slot, root);
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().message, "the writer lock file " + lock_file.string() +
                                      " is not a regular file; the lock is taken only on a plain file. Remove it so "
                                      "that a plain lock file can be created there");
}

INSTANTIATE_TEST_SUITE_P(Kinds, LockFileSpecial, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "NamedPipe" : "Directory"; });

TEST(DiskPrepareWrite, TakesOneLockAndOneWorkingDirectoryDeletedWithTheHandle) {
  TempDir dir;
  fs::path working;
  {
    DiskWriteState state;
    state.root = dir.path();
    ASSERT_TRUE(disk_prepare_write(state).has_value());
    const auto lock = state.writer_lock;
    ASSERT_NE(state.working_dir, nullptr);
    working = state.working_dir->path();
    ASSERT_TRUE(disk_prepare_write(state).has_value());
    EXPECT_EQ(state.writer_lock, lock);
    EXPECT_EQ(state.working_dir->path(), working);
    EXPECT_TRUE(fs::is_directory(working / "seg_000"));
    EXPECT_TRUE(working.filename().string().starts_with(".working-" + std::to_string(::getpid()) + "-"));
    EXPECT_EQ(lock_attempt_in_child(dir.path()), 1);
  }
  EXPECT_FALSE(fs::exists(working));
  EXPECT_EQ(lock_attempt_in_child(dir.path()), 0);
}

// A process id that was alive a moment ago and is no longer (a child that has exited and been reaped).
pid_t gone_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// Working directories left by writers killed mid-write go with the next writer's lock; those of a live
// process (its own, another's) stay, and so does whatever a link in their place points at.
TEST(DiskPrepareWrite, WorkingDirectoriesOfGoneWritersAreRemovedUnderTheLock) {
  TempDir dir;
  TempDir outside;
  const pid_t gone = gone_pid();
  const fs::path dead = dir / (".working-" + std::to_string(gone) + "-7");
  const fs::path dead_second = dir / (".working-" + std::to_string(gone) + "-9");
  const fs::path live_parent = dir / (".working-" + std::to_string(::getppid()) + "-3");
  const fs::path own = dir / (".working-" + std::to_string(::getpid()) + "-100000");
  const fs::path linked = dir / (".working-" + std::to_string(gone) + "-8");
  for (const auto& made : {dead, dead_second, live_parent, own}) {
    fs::create_directories(made / "seg_000");
    write_text(made / "seg_000" / "node_slots.bin", "x");
  }
  fs::create_directories(dead / "seg_000" / "inner");
  fs::create_directory_symlink(outside.path(), dead / "seg_000" / "inner" / "out");
  write_text(outside / "kept", "k");
  fs::create_directory_symlink(outside.path(), linked);
  const fs::path not_a_name = dir / ".working-abc-1";
  fs::create_directories(not_a_name);

  DiskWriteState state;
  state.root = dir.path();
  ASSERT_TRUE(disk_prepare_write(state).has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dead)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dead_second)));
  EXPECT_TRUE(fs::is_directory(live_parent / "seg_000"));
  EXPECT_TRUE(fs::is_directory(own / "seg_000"));
  EXPECT_TRUE(fs::is_symlink(linked));
  EXPECT_TRUE(fs::is_directory(not_a_name));
  EXPECT_EQ(read_text(outside / "kept"), "k");
  EXPECT_TRUE(fs::is_directory(state.working_dir->path() / "seg_000"));
}

TEST(DiskPrepareWrite, EndedOwnershipForksToAPrivateRoot) {
  TempDir dir;
  DiskWriteState state;
  state.root = dir.path();
  ASSERT_TRUE(disk_prepare_write(state).has_value());
  const auto shared_working = state.working_dir->path();
  state.writer_lock_slot->ownership_ended = true;
  ASSERT_TRUE(disk_prepare_write(state).has_value());
  EXPECT_TRUE(state.root.filename().string().starts_with("tessel_copy_" + std::to_string(::getpid()) + "_"));
  ASSERT_EQ(state.retired_working_dirs.size(), 1u);
  EXPECT_EQ(state.retired_working_dirs.front()->path(), shared_working);
  EXPECT_EQ(state.writer_lock->directory(), state.root);
  EXPECT_EQ(state.working_dir->path().parent_path(), state.root);
  // The shared root is free again: the fork let go of its lock there.
  EXPECT_EQ(lock_attempt_in_child(dir.path()), 0);
  const auto fork_root = state.root;
  state = DiskWriteState{};
  EXPECT_FALSE(fs::exists(fork_root));
}

}  // namespace
}  // namespace tessel::graph::storage::disk
