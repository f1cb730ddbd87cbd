#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/io/io_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::Value;

dir_graph::SharedGraph old_graph() { return testing::sample_graph(); }

dir_graph::SharedGraph new_graph(int extra) {
  auto graph = testing::sample_graph();
  for (int i = 0; i < extra; ++i) {
    testing::add_node(*graph, "Bulk", Value::int64(i), Value::string("new " + std::to_string(i)), {{"w", Value::int64(i)}});
  }
  return graph;
}

// What is at the path after a killed save: the old graph or the new one, and nothing else.
enum class Found { Old, New, Neither };

Found what_is_at(const std::filesystem::path& path, const std::vector<std::string>& old_picture,
                 const std::vector<std::string>& new_picture) {
  auto loaded = load_graph_path(path, LoadOptions{});
  if (!loaded) return Found::Neither;
  const auto picture = testing::graph_picture(**loaded);
  if (picture == old_picture) return Found::Old;
  if (picture == new_picture) return Found::New;
  return Found::Neither;
}

// Runs a save of `graph` to `path` in a child process that is killed with SIGKILL, either at the named
// step of the write or after a delay.
void killed_save(dir_graph::SharedGraph graph, const std::filesystem::path& path, std::optional<int> kill_at_step,
                 std::chrono::microseconds delay) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileWriteOptions options;
    int steps = 0;
    options.on_step = [&](std::string_view) {
      if (kill_at_step && steps++ == *kill_at_step) ::raise(SIGKILL);
    };
    (void)save_graph_to_path(graph, path, options);
    ::_exit(0);
  }
  if (!kill_at_step) {
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST(CrashSafety, SaveKilledAtEveryStepLeavesTheOldFileOrTheNewOne) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl";
  auto before = old_graph();
  ASSERT_TRUE(save_graph_locked(before, path).has_value());
  const auto old_picture = testing::graph_picture(*before);
  auto after = new_graph(50);
  prepare_portable_save(after);
  const auto new_picture = testing::graph_picture(*after);
  bool saw_old = false, saw_new = false;
  // Steps: created, head, metadata, one per section (topology and four column sections), synced, renamed,
  // directory synced.
  for (int step = 0; step < 11; ++step) {
    killed_save(after, path, step, {});
    const Found found = what_is_at(path, old_picture, new_picture);
    ASSERT_NE(found, Found::Neither) << "killed at step " << step;
    saw_old = saw_old || found == Found::Old;
    saw_new = saw_new || found == Found::New;
    if (found == Found::New) {
      ASSERT_TRUE(save_graph_locked(before, path).has_value());
    }
  }
  EXPECT_TRUE(saw_old);
  EXPECT_TRUE(saw_new);
}

// The temporary siblings of the path: what a killed save leaves behind.
std::vector<std::string> temporary_siblings(const std::filesystem::path& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(path.filename().string() + ".tmp.")) names.push_back(name);
  }
  return names;
}

// A save killed once its temporary file is complete leaves that full-size file behind; the next save of the
// path, through the public road, removes it, since its writer is gone.
TEST(CrashSafety, TemporaryFileOfASaveKilledMidWayIsRemovedByTheNextSave) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl";
  auto before = old_graph();
  ASSERT_TRUE(save_graph_locked(before, path).has_value());
  auto after = new_graph(50);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileWriteOptions options;
    options.on_step = [](std::string_view step) {
      if (step == "synced") ::raise(SIGKILL);
    };
    (void)save_graph_locked(after, path, options);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::vector<std::string> left = temporary_siblings(path);
  // The counter after the process id is the child's copy of this process's save counter.
  ASSERT_EQ(left.size(), 1u);
  ASSERT_TRUE(left[0].starts_with("g.tsl.tmp." + std::to_string(child) + ".")) << left[0];
  EXPECT_GT(std::filesystem::file_size(dir / left[0]), 0u);

  ASSERT_TRUE(save_graph_locked(before, path).has_value());
  EXPECT_EQ(temporary_siblings(path), std::vector<std::string>{});
}

TEST(CrashSafety, SaveKilledAtTimedPointsNeverLeavesABrokenFile) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl";
  auto before = old_graph();
  ASSERT_TRUE(save_graph_locked(before, path).has_value());
  const auto old_picture = testing::graph_picture(*before);
  auto after = new_graph(30'000);
  prepare_portable_save(after);
  const auto new_picture = testing::graph_picture(*after);
  for (int delay_us : {0, 200, 500, 1000, 2000, 4000, 8000, 16000, 32000, 64000}) {
    killed_save(after, path, std::nullopt, std::chrono::microseconds(delay_us));
    ASSERT_NE(what_is_at(path, old_picture, new_picture), Found::Neither) << "killed after " << delay_us << " us";
  }
}

}  // namespace
}  // namespace tessel::graph::io
