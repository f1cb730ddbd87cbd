#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "server/watch/debouncer.hpp"
#include "server/watch/file_watcher.hpp"
#include "test_support.hpp"

namespace ferrule::watch {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

struct FilterCase {
  const char* path;
  bool ignored;
};
void PrintTo(const FilterCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.path); }

class WatchFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(WatchFilterTest, LeavesOutBuildOutputAndEditorFiles) {
  EXPECT_EQ(WatchFilter::standard().is_ignored(GetParam().path), GetParam().ignored) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Paths, WatchFilterTest,
                         ::testing::Values(FilterCase{"/r/target/debug/app", true}, FilterCase{"/r/mod.pyc", true},
                                           FilterCase{"/r/src/main.rs", false}, FilterCase{"/r/.env", false},
                                           FilterCase{"/r/notes.TMP", false}, FilterCase{"/r/rebuild/x", false},
                                           FilterCase{"/r/build", false}, FilterCase{"/r/x/.DS_Store", true},
                                           FilterCase{"/r/.git/index", true}, FilterCase{"/r/a.swp", true}));

// The debouncing itself, on a clock the test drives.
TEST(Debouncer, ABurstBecomesOneBatchOnceQuiet) {
  Debouncer debouncer(500ms, 5000ms);
  const auto start = Debouncer::Clock::time_point{} + 1h;
  for (int i = 0; i < 10000; ++i) {
    const auto now = start + std::chrono::microseconds(i * 10);
    debouncer.add("/r/f" + std::to_string(i), now);
    debouncer.add("/r/f" + std::to_string(i), now);  // repeated changes of one path count once
    ASSERT_FALSE(debouncer.take_ready(now));
  }
  const auto last = start + std::chrono::microseconds(99990);
  EXPECT_FALSE(debouncer.take_ready(last + 499ms));
  const auto batch = debouncer.take_ready(last + 500ms);
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->size(), 10000u);
  EXPECT_EQ(batch->front(), "/r/f0");
  EXPECT_EQ(batch->back(), "/r/f9999");
  EXPECT_FALSE(debouncer.take_ready(last + 10s));
  EXPECT_FALSE(debouncer.deadline());
}

TEST(Debouncer, AStreamThatNeverGoesQuietIsStillHandedOver) {
  Debouncer debouncer(500ms, 5000ms);
  const auto start = Debouncer::Clock::time_point{} + 1h;
  std::size_t batches = 0;
  for (int i = 0; i <= 120; ++i) {
    const auto now = start + i * 100ms;
    debouncer.add("/r/busy", now);
    batches += debouncer.take_ready(now).has_value();
  }
  EXPECT_EQ(batches, 2u);  // at 5 s and at 10 s, though a change came every 100 ms
}

// Collects what the watcher reports and lets the test wait for a condition, within a generous bound.
class Recorder {
 public:
  ChangeCallback callback() {
    return [this](const std::vector<std::string>& paths) {
      std::lock_guard lock(mutex_);
      for (const auto& path : paths) {
        if (!seen_.insert(path).second) ++repeats_;
      }
      changed_.notify_all();
    };
  }
  bool wait_for(const std::function<bool(const std::set<std::string>&)>& condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 120s, [&] { return condition(seen_); });
  }
  std::set<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::size_t repeats() {
    std::lock_guard lock(mutex_);
    return repeats_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> seen_;
  std::size_t repeats_ = 0;
};

TEST(FileWatcher, ReportsEveryFileOfABurstOnce) {
  // The kernel keeps a bounded queue per watch; a machine configured below the burst would lose events by design.
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  long limit = 0;
  if (limit_file >> limit; limit <= 10000) GTEST_SKIP() << "inotify queue limit " << limit << " is below the burst";
  TempDir tree;
  std::filesystem::create_directories(tree.path() / "root");
  std::filesystem::create_directories(tree.path() / "staging");
  for (int i = 0; i < 10000; ++i) tree.write("staging/f" + std::to_string(i) + ".py", "x");
  Recorder recorder;
  auto watcher = FileWatcher::start(tree.path() / "root", recorder.callback(), 200ms, WatchFilter::standard());
  ASSERT_TRUE(watcher) << watcher.error();
  // Renames arrive as one event each, so the burst stays far below the kernel's queue.
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "f" + std::to_string(i) + ".py";
    std::filesystem::rename(tree.path() / "staging" / name, tree.path() / "root" / name);
  }
  const auto root = (tree.path() / "root").string();
  ASSERT_TRUE(recorder.wait_for([&](const auto& seen) { return seen.size() >= 10000; }));
  EXPECT_EQ(recorder.repeats(), 0u);
  EXPECT_TRUE(recorder.wait_for([&](const auto& seen) { return seen.contains(root + "/f9999.py"); }));
}

TEST(FileWatcher, SurvivesItsRootBeingDeletedAndRecreated) {
  TempDir tree;
  const auto root = tree.path() / "root";
  std::filesystem::create_directories(root / "sub");
  Recorder recorder;
  auto watcher = FileWatcher::start(root, recorder.callback(), 100ms, WatchFilter::standard());
  ASSERT_TRUE(watcher) << watcher.error();
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  ASSERT_TRUE(recorder.wait_for([&](const auto& seen) { return seen.contains(root.string()); }));
  // Once the root is back, changes under it are reported again.
  tree.write("root/after.py", "x");
  EXPECT_TRUE(recorder.wait_for([&](const auto& seen) { return seen.contains((root / "after.py").string()); }));
}

TEST(FileWatcher, IgnoredPathsAloneReportNothingAndStoppingEndsTheCallbacks) {
  TempDir tree;
  std::filesystem::create_directories(tree.path() / "root" / "target");
  Recorder recorder;
  // The watcher's callback holds this; once the watcher has let its callback go, nothing can call it.
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> callback_alive = held;
  auto watcher = FileWatcher::start(tree.path() / "root", [held = std::move(held), record = recorder.callback()](
                                                              const auto& paths) { record(paths); },
                                    100ms, WatchFilter::standard());
  ASSERT_TRUE(watcher);
  tree.write("root/target/app", "x");
  tree.write("root/mod.pyc", "x");
  tree.write("root/kept.rs", "x");
  ASSERT_TRUE(recorder.wait_for([&](const auto& seen) { return seen.contains((tree.path() / "root/kept.rs").string()); }));
  // Both were written before the kept file, so their batch has been handed over by now.
  EXPECT_FALSE(recorder.seen().contains((tree.path() / "root/mod.pyc").string()));
  EXPECT_FALSE(recorder.seen().contains((tree.path() / "root/target/app").string()));
  ASSERT_FALSE(callback_alive.expired());
  watcher->reset();  // joins the watcher's thread and drops the callback: no callback can run after this
  EXPECT_TRUE(callback_alive.expired());
}

TEST(FileWatcher, StartRefusesWhatIsNotADirectory) {
  TempDir tree;
  const auto file = tree.write("file.txt", "x");
  auto watcher = start_file_watcher(file, nullptr);
  ASSERT_FALSE(watcher);
  EXPECT_EQ(watcher.error(), "failed to start file watcher: --watch path is not a directory: " + file.string());
  auto none = start_file_watcher(std::nullopt, nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, nullptr);
}

}  // namespace
}  // namespace ferrule::watch
