/*
 * Checks the path of a file change from the kernel to a callback, in separate stages: the filter
 * that drops paths, the debouncer that gathers changes into batches, the inotify source that reads
 * events, and the watcher that joins them on a thread. The filter and debouncer tests need neither
 * files nor real time. The watcher tests use real directories and wait through Recorder, while the
 * source tests call read themselves. DeepChain supplies a directory whose path is too long to
 * watch, to test how failures are reported.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "server/watch/change_source.hpp"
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

// Directory names match as whole components, so "rebuild" is not taken for "build". The path
// /r/build itself passes, as does the upper-case ending .TMP.
INSTANTIATE_TEST_SUITE_P(Paths, WatchFilterTest,
                         ::testing::Values(FilterCase{"/r/target/debug/app", true}, FilterCase{"/r/mod.pyc", true},
                                           FilterCase{"/r/src/main.rs", false}, FilterCase{"/r/.env", false},
                                           FilterCase{"/r/notes.TMP", false}, FilterCase{"/r/rebuild/x", false},
                                           FilterCase{"/r/build", false}, FilterCase{"/r/x/.DS_Store", true},
                                           FilterCase{"/r/.git/index", true}, FilterCase{"/r/a.swp", true}));

// The debouncing itself, on a clock the test drives.
TEST(Debouncer, ABurstBecomesOneBatchOnceQuiet) {
  Debouncer debouncer(500ms, 5000ms);
  // An hour past the clock's epoch, so that no time used here equals a default-constructed
  // time_point.
  const auto start = Debouncer::Clock::time_point{} + 1h;
  for (int i = 0; i < 10000; ++i) {
    const auto now = start + std::chrono::microseconds(i * 10);
    debouncer.add("/r/f" + std::to_string(i), now);
    debouncer.add("/r/f" + std::to_string(i), now);  // repeated changes of one path count once
    // The whole burst lasts under 100 ms, within both the 500 ms of quiet and the 5 s limit, so
    // nothing may be ready yet.
    ASSERT_FALSE(debouncer.take_ready(now));
  }
  // The last change is number 9999, at 9999 * 10 = 99990 microseconds. Quiet is counted from it:
  // 499 ms later is too early, exactly 500 ms is enough.
  const auto last = start + std::chrono::microseconds(99990);
  EXPECT_FALSE(debouncer.take_ready(last + 499ms));
  const auto batch = debouncer.take_ready(last + 500ms);
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->size(), 10000u);
  // f0 and f9999 are the two ends in order of arrival and in byte order alike, so either order
  // passes.
  EXPECT_EQ(batch->front(), "/r/f0");
  EXPECT_EQ(batch->back(), "/r/f9999");
  // Taking the batch empties the debouncer: no later time makes anything ready, and there is no
  // deadline left to wait for.
  EXPECT_FALSE(debouncer.take_ready(last + 10s));
  EXPECT_FALSE(debouncer.deadline());
}

TEST(Debouncer, AStreamThatNeverGoesQuietIsStillHandedOver) {
  Debouncer debouncer(500ms, 5000ms);
  const auto start = Debouncer::Clock::time_point{} + 1h;
  std::size_t batches = 0;
  // Changes 100 ms apart never leave 500 ms of quiet, so only the 5 s limit can release a batch.
  // The run covers 12 s, enough for that limit to pass twice but not three times.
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
  // The callback keeps a pointer to this Recorder, so the Recorder must outlive the watcher. The
  // tests ensure it by declaring the recorder first, as locals are destroyed in reverse order.
  ChangeCallback callback() {
    return [this](const std::vector<std::string>& paths) {
      std::lock_guard lock(mutex_);
      for (const auto& path : paths) {
        // insert reports false for a path that is already present, which makes it a repeat,
        // whether it came in the same batch or a later one.
        if (!seen_.insert(path).second) ++repeats_;
      }
      changed_.notify_all();
    };
  }
  // Returns at once if the condition already holds, so changes reported before the call are not
  // missed, and returns false after 120 s. The condition runs with the mutex held: it must use the
  // set it is given, since calling seen() or repeats() from it would lock the same mutex twice.
  bool wait_for(const std::function<bool(const std::set<std::string>&)>& condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 120s, [&] { return condition(seen_); });
  }
  // Returns a copy, so the caller can inspect it while the watcher's thread goes on adding paths.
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
  // Grows for the life of the Recorder and is not cleared between waits, so waiting for a path
  // that was reported earlier succeeds immediately.
  std::set<std::string> seen_;
  std::size_t repeats_ = 0;
};

TEST(FileWatcher, ReportsEveryFileOfABurstOnce) {
  // The kernel keeps a bounded queue per watch; a machine configured below the burst would lose events by design.
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  long limit = 0;
  // When the file is absent or unreadable the limit is 0, and the test is skipped as well.
  if (limit_file >> limit; limit <= 10000) GTEST_SKIP() << "inotify queue limit " << limit << " is below the burst";
  TempDir tree;
  std::filesystem::create_directories(tree.path() / "root");
  std::filesystem::create_directories(tree.path() / "staging");
  // The files are written outside the watched root and before the watcher starts, so their
  // creation and writing add no events to the burst.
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
  // The set holds distinct paths, so its size reaches 10000 only when that many different ones
  // have been reported; duplicates show up in repeats() instead.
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
  // An inotify watch belongs to the directory itself, not to its path, and goes when the directory
  // is deleted. The new one of the same name needs a watch of its own.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  // The root's own path in a batch is the signal to go on; the file below is written only after
  // it.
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
  // Moving `held` into the callback leaves the watcher's side as its only owner. The weak pointer
  // then expires exactly when the last copy of the callback is destroyed.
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
  // Checked before the reset, because an already expired pointer would make the check after it
  // meaningless.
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
  // No path means that no watcher is wanted, which is a success holding a null pointer. A caller
  // has to check for the error first and then for null.
  auto none = start_file_watcher(std::nullopt, nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, nullptr);
}

// A chain of directories below `base`, each named by 200 letters, made by relative steps until the whole path
// is too long for the system to take in one call; removed the same way, since nothing can name its deep end.
class DeepChain {
 public:
  // Each level adds 201 bytes, a slash and 200 letters. With a base of 46 bytes, 20 levels give 46
  // + 20 * 201 = 4066, below the Linux PATH_MAX of 4096, and the 21st gives 4267. So last_ is
  // level 21, and levels_ is 21 or 20 depending on make_last.
  DeepChain(const std::filesystem::path& base, bool make_last) : base_(base) {
    std::filesystem::path path = base;
    while ((path / name_).native().size() < PATH_MAX) path /= name_, ++levels_;
    last_ = path / name_;
    if (make_last) ++levels_;
    int at = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels_; ++i) at = step_into(at);
    // Kept open because make_last needs it to go one level deeper without naming the full path.
    deepest_ = at;
  }
  ~DeepChain() {
    ::close(deepest_);
    // A directory can be removed only when empty, so the deepest goes first. Each round walks
    // again from the base to the parent of the level to remove. The chain must be gone before the
    // TempDir around it is cleaned up, so tests declare it after the tree.
    for (int depth = levels_; depth > 0; --depth) {
      int at = ::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      for (int i = 1; i < depth; ++i) {
        const int next = ::openat(at, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
      }
      ::unlinkat(at, name_.c_str(), AT_REMOVEDIR);
      ::close(at);
    }
  }
  // The object owns an open descriptor and the directories on disk; a copy would close and remove
  // both a second time.
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;

  // The first directory of the chain whose path is too long to watch.
  const std::filesystem::path& too_long() const { return last_; }
  // Makes that directory when the chain stopped short of it.
  void make_last() { deepest_ = step_into(deepest_), ++levels_; }

 private:
  // Takes over the descriptor it is given: `at` is closed here, and the caller must go on with the
  // returned one, which is -1 if the directory could not be opened.
  int step_into(int at) const {
    ::mkdirat(at, name_.c_str(), 0755);
    const int next = ::openat(at, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    return next;
  }

  // 200 letters stay below the limit of 255 bytes for a single name, so only the length of the
  // whole path can cause the failure.
  const std::string name_ = std::string(200, 'd');
  std::filesystem::path base_;
  std::filesystem::path last_;
  int levels_ = 0;
  int deepest_ = -1;
};

// Error 36 is ENAMETOOLONG on Linux; both the text and the number are part of the expected
// messages.
const std::string kTooLong = " (File name too long (os error 36))";

TEST(ChangeSource, NamesTheDirectoriesItCannotWatchAndWatchesTheRest) {
  TempDir tree;
  const auto root = tree.path() / "root";
  std::filesystem::create_directories(root / "beside");
  const DeepChain chain(root, true);
  auto source = make_inotify_source();
  ASSERT_TRUE(source) << source.error();
  ASSERT_TRUE((*source)->watch_tree(root));
  // Only the first directory past the limit is listed, so those above it are watched. watch_tree
  // still succeeds, and a caller learns of the gap by asking for unwatched().
  EXPECT_EQ((*source)->unwatched(), std::vector<std::string>{chain.too_long().string() + kTooLong});
  tree.write("root/beside/seen.py", "x");
  const ChangeEvents events = (*source)->read();
  EXPECT_NE(std::ranges::find(events.changed, (root / "beside" / "seen.py").string()), events.changed.end());
  EXPECT_TRUE(events.errors.empty());
}

TEST(ChangeSource, AWholeTreeWatchIsRefusedWhenADirectoryCannotBeWatched) {
  TempDir tree;
  const auto root = tree.path() / "root";
  std::filesystem::create_directories(root / "beside");
  // Succeeds before the chain exists, so the refusal that follows can only come from the directory
  // that is too long.
  ASSERT_TRUE(watch_whole_tree(root));
  const DeepChain chain(root, true);
  const auto refused = watch_whole_tree(root);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "directories that cannot be watched: " + chain.too_long().string() + kTooLong);
  // The same finding passes through two layers, each putting its own words in front, and the name
  // of the directory must survive to the outermost message.
  const auto watcher = start_file_watcher(root, nullptr);
  ASSERT_FALSE(watcher);
  EXPECT_EQ(watcher.error(), "failed to start file watcher: failed to watch " + root.string() +
                                 ": directories that cannot be watched: " + chain.too_long().string() + kTooLong);
}

TEST(ChangeSource, SaysSoWhenADirectoryAppearsThatItCannotWatch) {
  TempDir tree;
  const auto root = tree.path() / "root";
  std::filesystem::create_directories(root);
  DeepChain chain(root, false);
  auto source = make_inotify_source();
  ASSERT_TRUE(source) << source.error();
  ASSERT_TRUE((*source)->watch_tree(root));
  EXPECT_TRUE((*source)->unwatched().empty());
  // The parent is still short enough to be watched, so the creation is seen even though the new
  // directory cannot be watched itself.
  chain.make_last();  // the kernel queues the creation before the call returns
  const ChangeEvents events = (*source)->read();
  const std::string named = chain.too_long().string() + kTooLong;
  // The failure is told twice: once as an error with this read, and lastingly in unwatched(),
  // which was empty before.
  EXPECT_EQ(events.errors,
            std::vector<std::string>{"cannot watch the new directory " + named + "; changes below it are not seen"});
  EXPECT_EQ((*source)->unwatched(), std::vector<std::string>{named});
}

struct ListCase {
  std::size_t count;
  std::string text;
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.count; }

class UnwatchedList : public ::testing::TestWithParam<ListCase> {};

TEST_P(UnwatchedList, NamesTheFirstTenAndCountsTheRest) {
  std::vector<std::string> unwatched;
  // The names run from d0, so ten entries end at d9 with nothing added, while 13 entries name d0
  // to d9 and leave 13 - 10 = 3 for "and 3 more".
  for (std::size_t i = 0; i < GetParam().count; ++i) unwatched.push_back("/r/d" + std::to_string(i));
  EXPECT_EQ(unwatched_list(unwatched), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, UnwatchedList,
    ::testing::Values(ListCase{1, "/r/d0"}, ListCase{2, "/r/d0, /r/d1"},
                      ListCase{10, "/r/d0, /r/d1, /r/d2, /r/d3, /r/d4, /r/d5, /r/d6, /r/d7, /r/d8, /r/d9"},
                      ListCase{13, "/r/d0, /r/d1, /r/d2, /r/d3, /r/d4, /r/d5, /r/d6, /r/d7, /r/d8, /r/d9 and 3 more"}));

}  // namespace
}  // namespace ferrule::watch
