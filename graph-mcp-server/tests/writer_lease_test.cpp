/*
 * Runs a writer lease against a real graph file and checks when it takes, keeps and gives up the
 * file's writer lock, and when it refuses to write. The fixture saves a small graph and reopens
 * it; a test then makes a lease, changes the graph through the engine, and saves, releases or
 * rebinds. The lease compares the file's stamp with the one it was given to notice another writer,
 * and the graph's generation to notice unsaved changes. Tests therefore have to make the lease
 * before they disturb the file or the graph.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <variant>

#include "graph/engine/engine.hpp"
#include "graph/engine/graph_writes.hpp"
#include "tools/writer_lease.hpp"

namespace tessel::mcp::tools {
namespace {

namespace fs = std::filesystem;
namespace engine = graph::engine;

// A saved graph in a fresh directory, served by a lease made as a writable server makes it at load.
class WriterLeaseTest : public ::testing::Test {
 protected:
  // The directory's name holds the process id and the test's name, so that tests running in
  // parallel do not share files.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("writer-lease-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // A parameterized test's name contains a slash, so the path can be two levels deep and needs
    // the call that creates parents too.
    fs::create_directories(dir_);
    path_ = dir_ / "served.tsl";
    graph_ = engine::new_empty_graph();
    write("CREATE (:Seed)");
    ASSERT_TRUE(engine::save_graph(graph_, path_));
    // Reopened from the file, so that the graph in memory matches the stamp and the generation a
    // lease starts from. It holds exactly one `Seed`, which the counts below rely on.
    graph_ = *engine::open_graph(path_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stamp read here is the lease's baseline: a replacement of the file after this call counts
  // as another writer's. A failed read is recorded but does not stop the helper, since
  // GoogleTest's ASSERT macros cannot be used in a function that returns a value; the lease then
  // gets an empty stamp.
  WriterLease lease_on(const fs::path& path) {
    auto stamp = read_stamp(path);
    EXPECT_TRUE(stamp) << stamp.error();
    return WriterLease(path, "test", stamp ? *stamp : StampRead{}, engine::graph_generation(graph_));
  }

  // A lease given the served file's lock as a server creating the graph would, to hold across saves.
  WriterLease lease_holding_lock() {
    WriterLease lease = lease_on(path_);
    auto taken = engine::acquire_writer_lock(path_, std::chrono::milliseconds(0), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<engine::WriterLockGuard>(taken));
    // The last argument asks for the hold across saves; with `false` the lock is adopted without
    // it. `get_if` skips the adoption when the lock was not obtained, where `std::get` would
    // throw.
    if (auto* lock = std::get_if<engine::WriterLockGuard>(&taken)) lease.adopt_lock(std::move(*lock), graph_, true);
    EXPECT_TRUE(lease.holds_lock());
    return lease;
  }

  // Changes only the graph in memory and does not go through the lease, so the lease can learn of
  // the write only from the graph itself. A failing ASSERT leaves this helper, not the test that
  // called it.
  void write(const char* statement) {
    auto done = engine::execute_write(engine_, graph_, statement, engine::QueryOptions{});
    ASSERT_TRUE(done) << done.error().message();
  }

  std::int64_t count(const char* label) {
    auto result = engine_.query(*graph_, std::string("MATCH (n:") + label + ") RETURN count(n)", {});
    EXPECT_TRUE(result);
    // A failed query gives -1, which no expected count equals.
    return result ? result->rows[0][0].as_int64() : -1;
  }

  // Whether another holder could take the file's writer lock now (flock conflicts within one process too).
  bool lock_is_free(const fs::path& path) {
    // A timeout of zero makes the probe answer at once instead of waiting. The guard dies on
    // return, so a successful probe does not keep the lock.
    auto probe = engine::acquire_writer_lock(path, std::chrono::milliseconds(0), std::nullopt);
    return std::holds_alternative<engine::WriterLockGuard>(probe);
  }

  // Another writer replaces the file: a new inode, whatever the bytes.
  void replace_file_behind_the_lease() {
    const fs::path other = dir_ / "other.tsl";
    fs::copy_file(path_, other);
    // The copy exists beside the original until the rename, so the two cannot have the same inode.
    // Rewriting the file in place would keep the old one.
    fs::rename(other, path_);
  }

  engine::Engine engine_;
  fs::path dir_;
  fs::path path_;
  // A release changes the graph behind this handle, so a count made afterwards reads the restored
  // graph.
  engine::Graph graph_;
};

TEST_F(WriterLeaseTest, AnAdoptedLockIsHeldAsATakenOneAndAReleasePutsBackTheGraphOfThatMoment) {
  auto taken = engine::acquire_writer_lock(path_, std::chrono::milliseconds(0), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<engine::WriterLockGuard>(taken));
  WriterLease lease = lease_on(path_);
  EXPECT_EQ(lease.adopt_lock(std::move(std::get<engine::WriterLockGuard>(taken)), graph_, false),
            engine::graph_generation(graph_));
  EXPECT_TRUE(lease.holds_lock());
  EXPECT_FALSE(lease.holds_across_saves());
  // Success and the value inside it are separate answers: the call succeeds, and `false` says that
  // the lock was already held.
  auto again = lease.acquire(graph_);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  write("CREATE (:Seed)");
  EXPECT_TRUE(lease.release(graph_));
  // One `Seed` from the fixture and one from the write make two; the release goes back to the
  // moment of the adoption, when there was one.
  EXPECT_EQ(count("Seed"), 1);
  EXPECT_TRUE(lock_is_free(path_));
}

TEST_F(WriterLeaseTest, AnAdoptedLockKeepsTheSnapshotAnEarlierLockTook) {
  WriterLease lease = lease_on(path_);
  ASSERT_TRUE(lease.acquire(graph_));
  write("CREATE (:Note)");
  // A rebind gives up the first file's lock but keeps the graph of the moment that lock was taken.
  const fs::path second = dir_ / "second.tsl";
  // An empty stamp stands for a file that does not exist yet, which is true of the second path.
  lease.rebind(second, StampRead{});
  auto taken = engine::acquire_writer_lock(second, std::chrono::milliseconds(0), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<engine::WriterLockGuard>(taken));
  lease.adopt_lock(std::move(std::get<engine::WriterLockGuard>(taken)), graph_, false);
  EXPECT_TRUE(lock_is_free(path_));
  EXPECT_FALSE(lock_is_free(second));
  EXPECT_TRUE(lease.release(graph_));
  // The graph already held one `Note` when the second lock was adopted, so a snapshot taken then
  // would give 1 here.
  EXPECT_EQ(count("Note"), 0) << "the graph of the first lock, not of the adoption";
  EXPECT_TRUE(lock_is_free(second));
}

TEST_F(WriterLeaseTest, AHeldLockOutlivesSavesUntilARelease) {
  WriterLease lease = lease_holding_lock();
  write("CREATE (:Note)");
  ASSERT_TRUE(lease.save(graph_));
  EXPECT_FALSE(lease.has_unsaved_changes(graph_));
  EXPECT_TRUE(lease.holds_lock());
  EXPECT_FALSE(lock_is_free(path_)) << "no other writer slips in between two saves";
  write("CREATE (:Note)");
  ASSERT_TRUE(lease.save(graph_));
  EXPECT_FALSE(lock_is_free(path_));

  // A file changed behind a held lock (by a writer that ignores the lock) is refused, and the lock stays even
  // without unsaved writes.
  replace_file_behind_the_lease();
  // Nothing is unsaved at this point, yet the lock stays because of the hold. Without a hold, a
  // lock that a refused save took for itself is given up when the graph is clean.
  auto stale = lease.save(graph_);
  ASSERT_FALSE(stale);
  EXPECT_TRUE(std::holds_alternative<lease::Stale>(stale.error()));
  EXPECT_TRUE(lease.holds_lock());

  // The save took no snapshot, so a release has nothing to put back; it gives up the lock and the hold.
  EXPECT_FALSE(lease.release(graph_));
  EXPECT_FALSE(lease.holds_across_saves());
  EXPECT_TRUE(lock_is_free(path_));
  // Both notes remain, since they were written after the adoption and nothing was rolled back.
  EXPECT_EQ(count("Note"), 2);
}

TEST_F(WriterLeaseTest, ARebindEndsTheHold) {
  WriterLease lease = lease_holding_lock();
  write("CREATE (:Note)");
  const fs::path copy = dir_ / "copy.tsl";
  lease.rebind(copy, StampRead{});
  EXPECT_FALSE(lease.holds_across_saves());
  EXPECT_TRUE(lock_is_free(path_));
  // The rebind left the lease without a lock, so this save has to take the new path's lock for
  // itself.
  ASSERT_TRUE(lease.save(graph_));
  EXPECT_FALSE(lease.holds_lock()) << "the save at the new path lets its lock go";
  EXPECT_TRUE(lock_is_free(copy));
}

TEST_F(WriterLeaseTest, AcquireTakesTheLockOnceAndASaveWritesAndLetsItGo) {
  WriterLease lease = lease_on(path_);
  auto first = lease.acquire(graph_);
  ASSERT_TRUE(first);
  // True means that this call took the lock; the second call below succeeds with false.
  EXPECT_TRUE(*first);
  EXPECT_FALSE(lock_is_free(path_));
  auto second = lease.acquire(graph_);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second) << "the lock was already held";

  write("CREATE (:Note)");
  EXPECT_TRUE(lease.has_unsaved_changes(graph_));
  ASSERT_TRUE(lease.save(graph_));
  EXPECT_FALSE(lease.has_unsaved_changes(graph_));
  EXPECT_FALSE(lease.holds_lock());
  EXPECT_TRUE(lock_is_free(path_));
  // The lease takes over the stamp of the file it has just written. With the old stamp, its next
  // acquire or save would mistake its own write for another writer's.
  EXPECT_EQ(lease.stamp(), *read_stamp(path_));
  // Read back from disk, because `graph_` would show the note even if the save had written
  // nothing.
  auto reread = engine::open_graph(path_);
  ASSERT_TRUE(reread);
  auto notes = engine_.query(**reread, "MATCH (n:Note) RETURN count(n)", {});
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->rows[0][0].as_int64(), 1);
}

TEST_F(WriterLeaseTest, ReleasePutsBackTheGraphAsItWasWhenTheLockWasTaken) {
  WriterLease lease = lease_on(path_);
  ASSERT_TRUE(lease.acquire(graph_));
  write("CREATE (:Note)");
  write("CREATE (:Note)");
  // Taken after both writes, so it is the highest generation a reader can have met before the
  // release.
  const std::uint64_t seen = engine::graph_generation(graph_);
  EXPECT_TRUE(lease.release(graph_));
  EXPECT_EQ(count("Note"), 0);
  EXPECT_EQ(count("Seed"), 1);
  // The content goes back but the generation goes forward. If it returned to an earlier number, a
  // reader comparing generations could take the restored graph for one it had already seen.
  EXPECT_EQ(engine::graph_generation(graph_), seen + 1) << "above every generation a reader may have seen";
  EXPECT_FALSE(lease.has_unsaved_changes(graph_));
  EXPECT_TRUE(lock_is_free(path_));
  // The first release used up the snapshot, so a second one changes nothing and says so.
  EXPECT_FALSE(lease.release(graph_)) << "nothing is left to put back";
}

TEST_F(WriterLeaseTest, AFileAnotherWriterReplacedIsNeverOverwritten) {
  // Made before the replacement, so the lease holds the stamp of the file that is about to
  // disappear.
  WriterLease lease = lease_on(path_);
  replace_file_behind_the_lease();
  auto acquired = lease.acquire(graph_);
  ASSERT_FALSE(acquired);
  ASSERT_TRUE(std::holds_alternative<lease::Stale>(acquired.error()));
  EXPECT_EQ(std::get<lease::Stale>(acquired.error()).path, path_);
  EXPECT_TRUE(lock_is_free(path_)) << "a refused acquire leaves the lock free";

  // A clean graph gives up the lock its save took; one with unsaved writes keeps it.
  auto clean = lease.save(graph_);
  ASSERT_FALSE(clean);
  EXPECT_TRUE(std::holds_alternative<lease::Stale>(clean.error()));
  EXPECT_FALSE(lease.holds_lock());
  write("CREATE (:Note)");
  // Read after the replacement and just before the refused save, so an unchanged time shows that
  // the save left the other writer's file alone.
  const auto before = fs::last_write_time(path_);
  auto dirty = lease.save(graph_);
  ASSERT_FALSE(dirty);
  EXPECT_TRUE(std::holds_alternative<lease::Stale>(dirty.error()));
  // With unsaved writes the lock is kept even though the save was refused.
  EXPECT_TRUE(lease.holds_lock());
  EXPECT_EQ(fs::last_write_time(path_), before);
  EXPECT_TRUE(lease.has_unsaved_changes(graph_));
}

TEST_F(WriterLeaseTest, ALockHeldElsewhereIsReportedWithItsHolder) {
  // This guard lives until the end of the test, so both the acquire and the save below meet a lock
  // held elsewhere.
  auto other = engine::acquire_writer_lock(path_, std::chrono::milliseconds(0), std::string("peer"));
  ASSERT_TRUE(std::holds_alternative<engine::WriterLockGuard>(other));
  WriterLease lease = lease_on(path_);
  auto acquired = lease.acquire(graph_);
  ASSERT_FALSE(acquired);
  ASSERT_TRUE(std::holds_alternative<lease::Held>(acquired.error()));
  EXPECT_NE(std::get<lease::Held>(acquired.error()).message.find("only one process may write a graph at a time"),
            std::string::npos);
  write("CREATE (:Note)");
  // The refused acquire did not stop the write in memory. The save tries for the lock again and is
  // refused for the same reason.
  auto saved = lease.save(graph_);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(std::holds_alternative<lease::Held>(saved.error()));
}

// A lock file or owner record planted as a named pipe or a link refuses the write with the file it found
// named, as a save's refusal names it: an agent told only "it is not a regular file" cannot tell which.
struct PlantedLockFile {
  std::string name;
  // Appended to the graph's whole file name: ".lock" gives served.tsl.lock.
  std::string suffix;
  bool pipe;
  std::string cause;
};
void PrintTo(const PlantedLockFile& c, std::ostream* out) { *out << c.name; }

// Adds the parameter through `WithParamInterface`, because the fixture already derives from `Test`
// and `TestWithParam` would bring in a second copy of that base.
class WriterLeasePlanted : public WriterLeaseTest, public ::testing::WithParamInterface<PlantedLockFile> {};

TEST_P(WriterLeasePlanted, RefusesTheWriteNamingTheLockFile) {
  const fs::path planted = path_.string() + GetParam().suffix;
  fs::remove(planted);  // the save that made the graph left the lock's files
  if (GetParam().pipe) {
    ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
  } else {
    // The link's target does not exist, so following the link to create a lock file would make
    // `elsewhere` appear; the last check of this test looks for that.
    fs::create_symlink(dir_ / "elsewhere", planted);
  }
  WriterLease lease = lease_on(path_);
  auto acquired = lease.acquire(graph_);
  ASSERT_FALSE(acquired);
  ASSERT_TRUE(std::holds_alternative<lease::Failed>(acquired.error()));
  // The path named is the lock's even when the planted file is the owner record; the cause then
  // names the record.
  EXPECT_EQ(std::get<lease::Failed>(acquired.error()).message,
            "could not take the writer lock " + path_.string() + ".lock: " + GetParam().cause);
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
}

// The expected cause depends on which file was planted and on its kind: a link at the lock's path
// gets its own wording, while a pipe is reported as not a regular file.
INSTANTIATE_TEST_SUITE_P(
    Files, WriterLeasePlanted,
    ::testing::Values(PlantedLockFile{"LockIsAPipe", ".lock", true, "it is not a regular file"},
                      PlantedLockFile{"LockIsALink", ".lock", false,
                                      "it is a symbolic link, and the lock is never taken through one"},
                      PlantedLockFile{"OwnerRecordIsAPipe", ".lock-owner", true,
                                      "its owner record served.tsl.lock-owner is not a regular file"}),
    [](const auto& info) { return info.param.name; });

TEST_F(WriterLeaseTest, SaveAsRebindsToTheNewFileAndLeavesTheOldOneAlone) {
  WriterLease lease = lease_on(path_);
  ASSERT_TRUE(lease.acquire(graph_));
  write("CREATE (:Note)");
  const fs::path copy = dir_ / "copy.tsl";
  // Read before the rebind, so that the lease starts from what is at the new path now. A missing
  // file is a successful read with an empty stamp, not an error.
  auto stamp = read_stamp(copy);
  ASSERT_TRUE(stamp);
  EXPECT_FALSE(*stamp) << "a missing path has no stamp";
  lease.rebind(copy, *stamp);
  // The rebind frees the old path's lock at once, before anything is saved at the new one.
  EXPECT_TRUE(lock_is_free(path_));
  ASSERT_TRUE(lease.save(graph_));
  EXPECT_EQ(lease.path(), copy);
  EXPECT_EQ(lease.stamp(), *read_stamp(copy));
  EXPECT_FALSE(lease.has_unsaved_changes(graph_));
  EXPECT_TRUE(lock_is_free(copy));
}

TEST_F(WriterLeaseTest, APathStillMissingSinceTheLeaseWasMadeCanBeWritten) {
  // Nothing exists at this path, so the lease starts with an empty stamp and the first save has to
  // create the file.
  const fs::path fresh = dir_ / "fresh.tsl";
  WriterLease lease = lease_on(fresh);
  auto acquired = lease.acquire(graph_);
  ASSERT_TRUE(acquired) << "two reads of a missing path compare equal";
  write("CREATE (:Note)");
  ASSERT_TRUE(lease.save(graph_));
  EXPECT_TRUE(fs::is_regular_file(fresh));
}

}  // namespace
}  // namespace tessel::mcp::tools
