/*
 * Checks the sweep of leftover temporary directories and the naming of new ones, using real
 * directories, modification times and process ids. The sweep test lays out entries that each meet
 * or miss a condition for removal, runs the sweep once and looks at what is left. The naming test
 * points the base directory elsewhere through the environment and inspects the returned paths.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "graph/dir_graph/temp_paths.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::dir_graph {
namespace {

void age(const std::filesystem::path& path, std::chrono::seconds by) {
  const auto when = std::filesystem::file_time_type::clock::now() - by;
  std::filesystem::last_write_time(path, when);
}

TEST(TempPaths, SweepRemovesOnlyOldDirectoriesOfDeadProcesses) {
  tessel::testing::TempDir base;
  // The child exits at once and is reaped by the wait, so its id then belongs to no running
  // process. Left unreaped, it would stay a zombie whose id still counts as existing.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead);
  const std::string own = std::to_string(::getpid());
  struct Entry {
    std::string name;
    bool directory;
    std::chrono::seconds age;
    bool removed;
  };
  // The first two rows meet every condition, with hex tails in either letter case. The others each
  // miss one: a tail that is not hex, no process id, id 0, a living process, a plain file, or an
  // age of 59 minutes.
  const std::vector<Entry> entries = {
      {"tessel_spill_" + d + "_00ff", true, std::chrono::hours(2), true},
      {"tessel_portable_" + d + "_AB", true, std::chrono::hours(2), true},
      {"tessel_portable_" + d + "_xyz", true, std::chrono::hours(2), false},
      {"tessel_portable__ab", true, std::chrono::hours(2), false},
      {"tessel_portable_0_ab", true, std::chrono::hours(2), false},
      {"tessel_portable_" + own + "_ab", true, std::chrono::hours(2), false},
      {"tessel_portable_1_ab", true, std::chrono::hours(2), false},  // process 1 lives
      {"tessel_spill_" + d + "_01", false, std::chrono::hours(2), false},
      {"tessel_spill_" + d + "_02", true, std::chrono::minutes(59), false},
  };
  for (const auto& e : entries) {
    if (e.directory) {
      std::filesystem::create_directories(base / e.name / "type_0");
    } else {
      tessel::testing::write_file(base / e.name, {1});
    }
    // Set last, because creating type_0 inside the directory renews the directory's modification
    // time.
    age(base / e.name, e.age);
  }
  std::filesystem::create_directories(base / "target");
  age(base / "target", std::chrono::hours(2));
  // The link carries a name that would qualify and points to a directory two hours old; the sweep
  // must neither remove the link nor follow it.
  std::filesystem::create_directory_symlink(base / "target", base / ("tessel_spill_" + d + "_03"));

  sweep_stale_temp_dirs(base.path(), std::chrono::system_clock::now());
  for (const auto& e : entries) EXPECT_EQ(!std::filesystem::exists(base / e.name), e.removed) << e.name;
  EXPECT_TRUE(std::filesystem::is_symlink(base / ("tessel_spill_" + d + "_03")));
  EXPECT_TRUE(std::filesystem::exists(base / "target"));
}

TEST(TempPaths, NamesFollowTheBaseDirectoryAndNeverRepeat) {
  tessel::testing::TempDir base;
  ::setenv("TESSEL_TMPDIR", base.path().c_str(), 1);
  const auto first = process_temp_dir(kPortableDirPrefix);
  const auto second = process_temp_dir(kSpillDirPrefix);
  ::unsetenv("TESSEL_TMPDIR");
  EXPECT_EQ(first.parent_path(), base.path());
  // The tail after the process id consists of hex characters only, the form the sweep accepts.
  EXPECT_THAT(first.filename().string(),
              ::testing::MatchesRegex("tessel_portable_" + std::to_string(::getpid()) + "_[0-9]+[0-9a-f]{16}"));
  EXPECT_THAT(second.filename().string(), ::testing::StartsWith("tessel_spill_"));
  // The offsets 16 and 13 are the lengths of the two prefixes. What remains starts with the same
  // process id, so the difference has to come from the tail.
  EXPECT_NE(first.filename().string().substr(16), second.filename().string().substr(13));
  // Only a path is handed out; creating the directory is left to the caller.
  EXPECT_FALSE(std::filesystem::exists(first));
}

}  // namespace
}  // namespace tessel::graph::dir_graph
