/*
 * Exercises a bounded log of change events that numbers what is appended and drops the oldest
 * entries when it is full. Sequence numbers start at 1 and continue through eviction and
 * reconfiguration, so a reader can use the last number it saw as its position. Appending,
 * reconfiguring and adopting another retention all end in the same state: a run of the newest
 * entries, described by status(). Most checks therefore compare the retained numbers with the
 * earliest and current ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/cdc/cdc_log.hpp"

namespace tessel::graph::cdc {
namespace {

using datatypes::Value;

// A create event of node `Item` whose id is `id`.
CdcEvent item_created(std::int64_t id) {
  return CdcEvent{CdcNodeChange{"Item", std::nullopt, CdcNodeImage{{}, {}, Value::null()}, Value::int64(id)},
                  CdcOperation::Create};
}

// Both ends are included, and a first id above the last gives no events. The ring test relies on
// this for an empty batch: after two events, a batch of 0 asks for items(3, 2).
std::vector<CdcEvent> items(std::int64_t first, std::int64_t last) {
  std::vector<CdcEvent> events;
  for (std::int64_t id = first; id <= last; ++id) events.push_back(item_created(id));
  return events;
}

// The sequence numbers of the retained entries, oldest first.
std::vector<std::uint64_t> retained(const CdcLog& log) {
  // Reading starts after the given position and numbering starts at 1, so position 0 with no limit
  // returns everything still held.
  std::vector<std::uint64_t> seqs;
  for (const CdcEntry& entry : log.read(0, std::nullopt, nullptr)) seqs.push_back(entry.seq);
  return seqs;
}

struct RingCase {
  std::string name;
  std::uint64_t capacity;
  std::vector<int> batches;  // events appended per statement, in order
  std::vector<std::uint64_t> seqs;
  // For an empty log this is the number the next event will get, one above current: 1 and 0 in a
  // fresh log.
  std::uint64_t earliest;
  std::uint64_t current;
};
void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

class CdcRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(CdcRing, KeepsTheNewestEventsWithinItsCapacity) {
  const RingCase& c = GetParam();
  auto log = CdcLog::create(c.capacity, CdcEnrichment::Off);
  std::int64_t next_id = 1;
  for (const int n : c.batches) {
    log->append(items(next_id, next_id + n - 1));
    next_id += n;
  }
  const CdcStatus status = log->status();
  EXPECT_EQ(retained(*log), c.seqs);
  EXPECT_EQ(status.buffered, c.seqs.size());
  EXPECT_EQ(status.earliest, c.earliest);
  EXPECT_EQ(status.current, c.current);
  EXPECT_EQ(status.capacity, c.capacity);
}

// A batch larger than the ring still numbers all its events: five into a capacity of 2 leaves 4
// and 5, with earliest 4 and current 5. An empty batch uses up no number, so the event after it
// becomes 3.
INSTANTIATE_TEST_SUITE_P(
    Appends, CdcRing,
    ::testing::Values(RingCase{"fresh", 10, {}, {}, 1, 0}, RingCase{"three", 10, {3}, {1, 2, 3}, 1, 3},
                      RingCase{"five_into_two", 2, {5}, {4, 5}, 4, 5},
                      RingCase{"empty_batch_numbers_nothing", 10, {2, 0, 1}, {1, 2, 3}, 1, 3},
                      RingCase{"batches_evict_across", 3, {2, 2, 2}, {4, 5, 6}, 4, 6}),
    [](const auto& info) { return info.param.name; });

TEST(CdcLog, ReconfiguringKeepsTheEpochAndNumberingAndDropsTheOldest) {
  auto log = CdcLog::create(100, CdcEnrichment::Off);
  log->append(items(1, 10));
  const std::uint64_t epoch = log->status().epoch;
  const std::uint64_t log_id = log->status().log_id;
  const CdcStatus status = log->reconfigure(3, CdcEnrichment::Full);
  // Shrinking from ten entries to three keeps 8, 9 and 10 and leaves current at 10. The next event
  // therefore becomes 11 and pushes out 8. Epoch and log id must equal the values read before the
  // change.
  EXPECT_EQ(status, (CdcStatus{epoch, 3, 3, 8, 10, CdcEnrichment::Full, log_id}));
  log->append(items(11, 11));
  EXPECT_EQ(retained(*log), (std::vector<std::uint64_t>{9, 10, 11}));
}

TEST(CdcLog, EveryNewLogTakesANewEpoch) {
  const auto first = CdcLog::create(1, CdcEnrichment::Off);
  const auto second = CdcLog::create(1, CdcEnrichment::Off);
  EXPECT_GT(first->status().epoch, 0u);
  // The two logs are created one right after the other, so an epoch must differ even when hardly
  // any time has passed between them.
  EXPECT_NE(first->status().epoch, second->status().epoch);
}

TEST(CdcLog, APrivateCopyIsChangedApartFromItsOriginal) {
  auto live = CdcLog::create(10, CdcEnrichment::Off);
  live->append(items(1, 4));
  auto copy = live->private_copy();
  EXPECT_EQ(copy->status(), live->status());
  // Shrinking the copy to one entry drops 1 to 3 there. The original must keep all four along with
  // its own enrichment, so neither entries nor settings may be shared in a way that lets the
  // change through.
  copy->reconfigure(1, CdcEnrichment::Full);
  EXPECT_EQ(retained(*copy), (std::vector<std::uint64_t>{4}));
  EXPECT_EQ(retained(*live), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(live->status().enrichment, CdcEnrichment::Off);
}

struct AdoptCase {
  std::string name;
  // Holds the first sequence number to keep, then the capacity, then the enrichment.
  CdcRetention retention;
  std::vector<std::uint64_t> seqs;
  std::uint64_t capacity;
};
void PrintTo(const AdoptCase& c, std::ostream* os) { *os << c.name; }

class CdcAdopt : public ::testing::TestWithParam<AdoptCase> {};

// The live log holds 1..6 with capacity 10.
TEST_P(CdcAdopt, TakesOverWhereTheCopyStartsAndItsSettings) {
  const AdoptCase& c = GetParam();
  auto live = CdcLog::create(10, CdcEnrichment::Off);
  live->append(items(1, 6));
  live->adopt_retention(c.retention);
  EXPECT_EQ(retained(*live), c.seqs);
  EXPECT_EQ(live->status().capacity, c.capacity);
  EXPECT_EQ(live->status().enrichment, c.retention.enrichment);
}

// Both limits apply to the live entries 1 to 6. Start 1 with capacity 2 leaves 5 and 6, because
// capacity cuts further than the start; start 4 with capacity 10 leaves 4 to 6. A start of 7
// empties the log, and a capacity of 0 is stored as 1, which keeps entry 6.
INSTANTIATE_TEST_SUITE_P(
    Retentions, CdcAdopt,
    ::testing::Values(AdoptCase{"same_start_smaller_capacity", {1, 2, CdcEnrichment::Full}, {5, 6}, 2},
                      AdoptCase{"later_start", {4, 10, CdcEnrichment::Off}, {4, 5, 6}, 10},
                      AdoptCase{"start_past_every_event", {7, 5, CdcEnrichment::Full}, {}, 5},
                      AdoptCase{"capacity_zero_counts_as_one", {1, 0, CdcEnrichment::Off}, {6}, 1}),
    [](const auto& info) { return info.param.name; });

struct ReadCase {
  std::string name;
  // Exclusive: reading from 8 begins with entry 9.
  std::uint64_t from;
  std::optional<std::uint64_t> limit;
  std::vector<std::uint64_t> seqs;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class CdcRead : public ::testing::TestWithParam<ReadCase> {};

// Capacity 5 over ten events: 6..10 retained.
TEST_P(CdcRead, ReturnsTheEntriesAfterAPositionOldestFirst) {
  const ReadCase& c = GetParam();
  auto log = CdcLog::create(5, CdcEnrichment::Off);
  log->append(items(1, 10));
  std::vector<std::uint64_t> seqs;
  for (const CdcEntry& entry : log->read(c.from, c.limit, nullptr)) seqs.push_back(entry.seq);
  EXPECT_EQ(seqs, c.seqs);
}

// A position older than the earliest entry reads from the oldest one held, and a position beyond
// current returns nothing instead of failing. The limit counts entries actually returned: from 0
// with limit 2 gives 6 and 7, although 1 to 5 are gone.
INSTANTIATE_TEST_SUITE_P(
    Positions, CdcRead,
    ::testing::Values(ReadCase{"from_zero", 0, std::nullopt, {6, 7, 8, 9, 10}},
                      ReadCase{"from_before_earliest", 5, std::nullopt, {6, 7, 8, 9, 10}},
                      ReadCase{"from_inside", 8, std::nullopt, {9, 10}},
                      ReadCase{"from_current", 10, std::nullopt, {}},
                      ReadCase{"past_current", 12, std::nullopt, {}},
                      ReadCase{"limit_takes_oldest", 0, 2, {6, 7}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::cdc
