#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "graph/io/slot_parts.hpp"
#include "graph/parallel/worker_team.hpp"

namespace tessel::graph::io {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A slot format in which nearly every byte could start a slot, so that guessed starts go wrong: a slot is
// its length byte and that many bytes less one. A length of 1-9 is measured by both the parts' measurer and
// the walker; 11-19 (a slot of length minus ten) only by the walker, as a slot with a name not met before
// is; anything else by neither, as a damaged slot.
std::optional<std::size_t> measured_by_layout(std::span<const std::uint8_t> bytes, std::size_t pos) {
  if (pos >= bytes.size() || bytes[pos] == 0 || bytes[pos] > 9 || bytes[pos] > bytes.size() - pos) return std::nullopt;
  return pos + bytes[pos];
}

std::optional<std::size_t> measured_by_walker(std::span<const std::uint8_t> bytes, std::size_t pos) {
  if (auto end = measured_by_layout(bytes, pos)) return end;
  if (pos >= bytes.size() || bytes[pos] < 11 || bytes[pos] > 19) return std::nullopt;
  const std::size_t length = bytes[pos] - 10u;
  if (length > bytes.size() - pos) return std::nullopt;
  return pos + length;
}

class Walker {
 public:
  explicit Walker(const Bytes& bytes) : bytes_(bytes) {}
  bool has_byte_at(std::size_t pos) const { return pos < bytes_.size(); }
  std::optional<std::size_t> measure(std::size_t pos) const { return measured_by_walker(bytes_, pos); }

 private:
  const Bytes& bytes_;
};

class Measurer {
 public:
  explicit Measurer(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;
  std::optional<std::size_t> measure(std::size_t pos) const { return measured_by_layout(bytes_, pos); }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Slots of random lengths whose filler bytes are lengths too; `walker_only` and `damaged` replace the
// slots they name by a slot only the walker measures and by a byte no one measures.
Bytes slots(std::size_t count, const std::set<std::size_t>& walker_only, std::optional<std::size_t> damaged) {
  std::mt19937 random(7);
  Bytes out;
  for (std::size_t s = 0; s < count; ++s) {
    const auto length = static_cast<std::uint8_t>(1 + random() % 9);
    if (damaged && s == *damaged) {
      out.push_back(0);
    } else {
      out.push_back(walker_only.contains(s) ? static_cast<std::uint8_t>(length + 10) : length);
    }
    for (std::uint8_t i = 1; i < length; ++i) out.push_back(static_cast<std::uint8_t>(1 + random() % 9));
  }
  return out;
}

struct PartsCase {
  std::string name;
  Bytes bytes;
  std::size_t slot_limit;
  // Bytes handed to the parts' threads at most: fewer than there are, as when a stream has not finished.
  std::size_t arrived;
};

void PrintTo(const PartsCase& c, std::ostream* out) { *out << c.name; }

class MeasuredInParts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(MeasuredInParts, RunsAreThoseOfAWalkFromTheStart) {
  const PartsCase& c = GetParam();
  // The walk one slot at a time: every slot start, and where it stops.
  std::vector<std::size_t> starts;
  std::size_t pos = 0;
  while (starts.size() < c.slot_limit && pos < c.bytes.size()) {
    const auto next = measured_by_walker(c.bytes, pos);
    if (!next) break;
    starts.push_back(pos);
    pos = *next;
  }

  Walker walker(c.bytes);
  parallel::WorkerTeam team(3);
  const SlotPartsShape shape{.lead_slots = 16, .min_part_bytes = 512, .parts_per_thread = 4};
  const auto bytes_until = [&](std::size_t) {
    return std::span<const std::uint8_t>(c.bytes.data(), std::min(c.arrived, c.bytes.size()));
  };
  SlotParts parts(
      0, c.bytes.size(), c.slot_limit, walker, bytes_until, [] { return 0; },
      [](int, std::span<const std::uint8_t> bytes) { return Measurer(bytes); }, team.helpers() + 1, shape);
  std::vector<SlotRun> runs;
  SlotRunsOutcome measured;
  team.run([&] { while (parts.help()) {} },
           [&] { measured = parts.measure([&](const SlotRun& run) { runs.push_back(run); }); });
  EXPECT_LE(runs.size(), parts.max_runs());

  EXPECT_EQ(measured.end_slot, starts.size());
  EXPECT_EQ(measured.end_pos, pos);
  std::size_t slot = 0;
  std::size_t at = 0;
  for (const SlotRun& run : runs) {
    ASSERT_EQ(run.first_slot, slot);
    ASSERT_EQ(run.begin_pos, at);
    ASSERT_GT(run.end_slot, run.first_slot);
    ASSERT_LE(run.end_slot, starts.size());
    ASSERT_EQ(run.begin_pos, starts[run.first_slot]);
    ASSERT_EQ(run.end_pos, run.end_slot < starts.size() ? starts[run.end_slot] : pos) << "run from slot " << slot;
    slot = run.end_slot;
    at = run.end_pos;
  }
  EXPECT_EQ(slot, starts.size());
}

std::set<std::size_t> every(std::size_t step, std::size_t count) {
  std::set<std::size_t> out;
  for (std::size_t s = step; s < count; s += step) out.insert(s);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, MeasuredInParts,
    ::testing::Values(
        PartsCase{"GuessesGoWrongAndMeetTheWalk", slots(20'000, {}, {}), SIZE_MAX, SIZE_MAX},
        PartsCase{"SlotsOnlyTheWalkerMeasures", slots(20'000, every(997, 20'000), {}), SIZE_MAX, SIZE_MAX},
        PartsCase{"EverySlotOnlyTheWalkerMeasures", slots(5'000, every(1, 5'000), {}), SIZE_MAX, SIZE_MAX},
        PartsCase{"DamagedSlotInAPart", slots(20'000, {}, 12'345), SIZE_MAX, SIZE_MAX},
        PartsCase{"DamagedSlotInTheLead", slots(20'000, {}, 5), SIZE_MAX, SIZE_MAX},
        PartsCase{"DamagedSlotAfterAWalkerOnlyOne", slots(20'000, {9'000}, 9'001), SIZE_MAX, SIZE_MAX},
        PartsCase{"LimitInAPart", slots(20'000, {}, {}), 13'001, SIZE_MAX},
        PartsCase{"LimitAtTheLeadsEnd", slots(20'000, {}, {}), 16, SIZE_MAX},
        PartsCase{"LimitAtTheLastSlot", slots(20'000, {}, {}), 20'000, SIZE_MAX},
        PartsCase{"PartsSeeOnlyTheFirstBytes", slots(20'000, every(501, 20'000), {}), SIZE_MAX, 40'000},
        PartsCase{"FewerBytesThanTwoParts", slots(100, {}, {}), SIZE_MAX, SIZE_MAX},
        PartsCase{"NoSlots", Bytes{}, SIZE_MAX, SIZE_MAX}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::io
