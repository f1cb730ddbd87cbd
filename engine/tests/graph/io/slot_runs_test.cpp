#include "graph/io/slot_runs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessel::graph::io {
namespace {

// Slots of one byte each. The walk measures them at once; each decoder reads its slot with some work, so
// that a walk left alone runs far ahead of the reads.
struct OneByteWalker {
  explicit OneByteWalker(std::size_t slots) : size(slots) {}
  std::size_t size;
  std::size_t max_lead_runs = 0;
  std::atomic<std::size_t> read_to{0};
  std::mutex lock;

  bool has_byte_at(std::size_t pos) const { return pos < size; }
  std::optional<std::size_t> measure(std::size_t pos) {
    // The runs the walk is beyond the bytes read from the first on: the one it measures in counts too.
    const std::size_t lead = (pos - read_to.load()) / kRunSlots;
    const std::lock_guard guard(lock);
    max_lead_runs = std::max(max_lead_runs, lead);
    return pos + 1;
  }
  void release_read(std::size_t, std::size_t end) { read_to.store(end); }
};

struct SlowDecoder {
  std::vector<std::uint8_t>* placed;
  std::expected<std::size_t, error::IoError> decode(std::size_t slot, std::size_t pos) {
    std::uint64_t spin = slot;
    for (int i = 0; i < 64; ++i) spin = spin * 6364136223846793005ULL + 1442695040888963407ULL;
    (*placed)[slot] = static_cast<std::uint8_t>(1 + (spin & 1));
    return pos + 1;
  }
  void place_empty(std::size_t slot) { (*placed)[slot] = 0; }
};

// The walk hands out runs no further than kRunsAheadOfReads beyond those read from the first on while
// helpers read them, and every slot is read once; without helpers the walk runs through first and reads the
// runs itself afterwards.
TEST(SlotRunsLead, TheWalkStaysWithinItsRunsAheadOfTheReads) {
  for (const unsigned helpers : {0u, 1u, 3u}) {
    const std::size_t slots = 4 * kRunsAheadOfReads * kRunSlots + 17;
    OneByteWalker walker(slots);
    std::vector<std::uint8_t> placed(slots, 9);
    parallel::WorkerTeam team(helpers);
    SlotRuns runs(slots, walker, [&] { return SlowDecoder{&placed}; });
    const SlotRunsOutcome outcome = runs.run(0, team);
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_EQ(outcome.end_slot, slots);
    EXPECT_EQ(outcome.end_pos, slots);
    EXPECT_EQ(std::count(placed.begin(), placed.end(), 9), 0) << helpers << " helpers";
    if (team.helpers() > 0) {
      EXPECT_LE(walker.max_lead_runs, kRunsAheadOfReads) << helpers << " helpers";
    } else {
      EXPECT_EQ(walker.max_lead_runs, 4 * kRunsAheadOfReads) << "no helper reads while the walk runs";
    }
  }
}

struct FaultingDecoder : SlowDecoder {
  std::expected<std::size_t, error::IoError> decode(std::size_t slot, std::size_t pos) {
    if (slot == 5) throw std::runtime_error("refused");
    return SlowDecoder::decode(slot, pos);
  }
};

// A helper that leaves by a fault lets the waiting walk go: the fault fails the decode instead of a walk
// that waits for ever for a run nobody will read. The walk cannot read the first run itself before it has
// handed out the last, so a helper takes it.
TEST(SlotRunsLead, AHelpersFaultEndsTheWaitOfTheWalk) {
  const std::size_t slots = 4 * kRunsAheadOfReads * kRunSlots;
  OneByteWalker walker(slots);
  std::vector<std::uint8_t> placed(slots, 9);
  parallel::WorkerTeam team(1);
  ASSERT_EQ(team.helpers(), 1u);
  SlotRuns runs(slots, walker, [&] { return FaultingDecoder{{&placed}}; });
  EXPECT_THROW(runs.run(0, team), std::runtime_error);
}

}  // namespace
}  // namespace tessel::graph::io
