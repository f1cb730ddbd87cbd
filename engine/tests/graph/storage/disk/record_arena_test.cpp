#include "graph/storage/disk/record_arena.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graph/storage/scan/record_read_guard_state.hpp"
#include "graph/storage/shared_chunks.hpp"

namespace tessel::graph::storage::disk {
namespace {

// One step of a run over an arena: a reader enters, leaves or registers anew, or a drop of `records`
// records happens; then the dropped records still held are `held`.
struct Step {
  enum Kind { Enter, Leave, Refresh, Drop } kind;
  std::string reader;  // Enter, Leave, Refresh
  std::size_t records = 0;  // Drop
  std::size_t held = 0;
};

struct ArenaCase {
  std::string name;
  std::vector<Step> steps;
};

void PrintTo(const ArenaCase& c, std::ostream* os) { *os << c.name; }

class RecordArenaRun : public ::testing::TestWithParam<ArenaCase> {};

TEST_P(RecordArenaRun, FreesADropOnceNoReaderOlderThanItIsLeft) {
  const auto arena = std::make_shared<RecordArena>();
  std::map<std::string, RecordReadGuard> guards;
  // The owner of each drop, watched: the arena must free exactly those it counts as freed.
  std::vector<std::pair<std::weak_ptr<int>, std::size_t>> drops;
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    switch (step.kind) {
      case Step::Enter: guards.emplace(step.reader, RecordReadGuard(arena)); break;
      case Step::Leave: guards.erase(step.reader); break;
      case Step::Refresh: guards.at(step.reader).refresh(); break;
      case Step::Drop: {
        auto owner = std::make_shared<int>(0);
        drops.emplace_back(owner, step.records);
        RecordArena::Dropped dropped;
        dropped.push_back(std::move(owner));
        arena->drop(std::move(dropped), step.records);
        break;
      }
    }
    EXPECT_EQ(arena->held_dropped_records(), step.held) << "step " << i;
    std::size_t alive = 0;
    for (const auto& [owner, records] : drops) alive += owner.expired() ? 0 : records;
    EXPECT_EQ(alive, step.held) << "step " << i;
    EXPECT_EQ(arena->any_reader(), !guards.empty()) << "step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RecordArenaRun,
    ::testing::Values(
        ArenaCase{"NoReaderFreesAtOnce", {{Step::Drop, "", 4, 0}}},
        ArenaCase{"HeldUntilTheReaderLeaves", {{Step::Enter, "a"}, {Step::Drop, "", 4, 4}, {Step::Leave, "a", 0, 0}}},
        ArenaCase{"AReaderAfterTheDropHoldsNothing",
                  {{Step::Enter, "a"}, {Step::Drop, "", 4, 4}, {Step::Enter, "b", 0, 4}, {Step::Leave, "a", 0, 0},
                   {Step::Leave, "b", 0, 0}}},
        // Two readers overlapping: the later one leaving first frees nothing the earlier one may hold.
        ArenaCase{"TheLaterReaderLeavingFirstFreesNothing",
                  {{Step::Enter, "a"}, {Step::Enter, "b"}, {Step::Drop, "", 4, 4}, {Step::Leave, "b", 0, 4},
                   {Step::Leave, "a", 0, 0}}},
        // A drop made while only a later reader is left waits for that reader alone.
        ArenaCase{"EachDropWaitsForItsOwnReaders",
                  {{Step::Enter, "a"}, {Step::Drop, "", 4, 4}, {Step::Enter, "b", 0, 4}, {Step::Drop, "", 2, 6},
                   {Step::Leave, "a", 0, 2}, {Step::Leave, "b", 0, 0}}},
        ArenaCase{"ARefreshedReaderHoldsNothingDroppedBefore",
                  {{Step::Enter, "a"}, {Step::Drop, "", 4, 4}, {Step::Refresh, "a", 0, 0}, {Step::Drop, "", 3, 3},
                   {Step::Leave, "a", 0, 0}}}),
    [](const auto& info) { return info.param.name; });

// A guard moved keeps one registration: the moved-from guard leaves nothing when it ends.
TEST(RecordReadGuard, AMovedGuardRegistersOnce) {
  const auto arena = std::make_shared<RecordArena>();
  RecordReadGuard second;
  {
    RecordReadGuard first(arena);
    second = std::move(first);
  }
  EXPECT_TRUE(arena->any_reader());
  RecordArena::Dropped dropped;
  dropped.push_back(std::make_shared<int>(0));
  arena->drop(std::move(dropped), 1);
  EXPECT_EQ(arena->held_dropped_records(), 1u);
  second = RecordReadGuard();
  EXPECT_FALSE(arena->any_reader());
  EXPECT_EQ(arena->held_dropped_records(), 0u);
}

// A reader walking a table keeps every reference it took while another thread reads the same table and
// drops its chunks beside it: what the drops took is freed only after the walker leaves. (Run under the
// thread sanitizer, a drop freed under the walker's guard shows as a use of freed memory.)
TEST(RecordArenaThreads, AWalkerKeepsWhatADropBesideItTook) {
  using Table = SharedChunks<std::string, 4>;
  constexpr std::size_t kCount = 2048;
  const Table table = Table::unbuilt(kCount);
  const auto arena = std::make_shared<RecordArena>();
  // Longer than a short string's inline room, so that a freed record's text is a freed allocation too.
  const auto text = [](std::size_t i) { return "record " + std::to_string(i) + " of the walked table"; };
  const auto maker = [&](std::size_t i, std::string& out) { out = text(i); };
  std::vector<const std::string*> seen;
  std::thread walker([&] {
    const RecordReadGuard reading(arena);
    for (std::size_t i = 0; i < kCount; ++i) seen.push_back(&table.get(i, maker));
    for (std::size_t i = 0; i < kCount; ++i) {
      if (*seen[i] != text(i)) ADD_FAILURE() << "record " << i << " read " << *seen[i];
    }
  });
  std::thread dropper([&] {
    for (int round = 0; round < 16; ++round) {
      const RecordReadGuard reading(arena);
      for (std::size_t i = round; i < kCount; i += 3) {
        if (table.get(i, maker) != text(i)) ADD_FAILURE() << "record " << i;
      }
      RecordArena::Dropped dropped;
      const std::size_t records = table.drop_oldest(8, dropped);
      arena->drop(std::move(dropped), records);
    }
  });
  walker.join();
  dropper.join();
  EXPECT_FALSE(arena->any_reader());
  EXPECT_EQ(arena->held_dropped_records(), 0u);
}

// The process's resident anonymous memory, in bytes.
std::uint64_t resident_anonymous_bytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::uint64_t kib = 0;
  while (status >> key) {
    if (key == "RssAnon:" && status >> kib) return kib << 10;
    status.ignore(1 << 10, '\n');
  }
  ADD_FAILURE() << "no RssAnon in /proc/self/status";
  return 0;
}

// Records freed in bulk leave the process: the pages of a drop's many small blocks go back to the system
// once they are freed, though a block made after them (which outlives them) keeps the heap's top where it
// is, as the records a write goes on reading keep it in a served graph. Without that, a write charged only
// what it still holds would grow the process by what it freed as well.
TEST(RecordArenaFreedPages, GoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator holds freed blocks in its quarantine, whatever the process asks of it.
  GTEST_SKIP() << "freed pages are the sanitizer allocator's to keep";
#endif
  constexpr std::size_t kBlock = 256;
  constexpr std::size_t kBlocks = (std::size_t{64} << 20) / kBlock;
  RecordArena arena;
  // Free memory the process's earlier work left resident would take the blocks below without growing the
  // process; handing it back first makes every block cost fresh pages, whatever ran before in this process.
  (void)::malloc_trim(0);
  const std::uint64_t before = resident_anonymous_bytes();
  auto records = std::make_shared<std::vector<std::unique_ptr<char[]>>>();
  records->reserve(kBlocks);
  for (std::size_t i = 0; i < kBlocks; ++i) {
    records->push_back(std::make_unique<char[]>(kBlock));
    std::memset(records->back().get(), static_cast<int>(i), kBlock);
  }
  const auto later = std::make_unique<char[]>(kBlock);
  const std::uint64_t held = resident_anonymous_bytes() - before;
  ASSERT_GE(held, kBlocks * kBlock / 2);
  RecordArena::Dropped dropped{std::move(records)};
  arena.drop(std::move(dropped), kBlocks, kBlocks * kBlock);
  ASSERT_EQ(arena.held_dropped_records(), 0u);
  const std::uint64_t after = resident_anonymous_bytes();
  EXPECT_LT(after - std::min(after, before), held / 4) << "held " << held << " before the drop, " << after - before
                                                       << " after it";
}

}  // namespace
}  // namespace tessel::graph::storage::disk
