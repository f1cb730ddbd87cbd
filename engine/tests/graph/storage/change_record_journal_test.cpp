#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

#include "graph/storage/change_record_journal.hpp"

// The journal's blocks must be invisible: whatever the count, records come back in the order they were
// written, forwards and backwards (rollback walks them newest first), also across the edges of blocks and
// after the journal was copied and written on.
namespace tessel::graph::storage {
namespace {

EdgeIndex edge_of(const ChangeRecord& record) { return std::get<EdgeAdded>(record).edge; }

ChangeRecordJournal journal_of(std::size_t count) {
  ChangeRecordJournal journal;
  for (std::size_t i = 0; i < count; ++i) journal.push_back(EdgeAdded{static_cast<EdgeIndex>(i)});
  return journal;
}

void expect_in_order(const ChangeRecordJournal& journal, std::size_t count) {
  ASSERT_EQ(journal.size(), count);
  EXPECT_EQ(journal.empty(), count == 0);
  std::vector<EdgeIndex> forwards, backwards;
  for (const ChangeRecord& record : journal) forwards.push_back(edge_of(record));
  for (auto it = journal.rbegin(); it != journal.rend(); ++it) backwards.push_back(edge_of(*it));
  ASSERT_EQ(forwards.size(), count);
  ASSERT_EQ(backwards.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(forwards[i], i);
    EXPECT_EQ(backwards[count - 1 - i], i);
    EXPECT_EQ(edge_of(journal[i]), i);
  }
  if (count > 0) {
    EXPECT_EQ(edge_of(journal.back()), count - 1);
  }
}

class ChangeRecordJournalCounts : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ChangeRecordJournalCounts, GiveTheRecordsBackInWritingOrder) {
  expect_in_order(journal_of(GetParam()), GetParam());
}

TEST_P(ChangeRecordJournalCounts, KeepTheOrderWhenWrittenOnAfterACopy) {
  const ChangeRecordJournal original = journal_of(GetParam());
  ChangeRecordJournal copy = original;
  for (std::size_t i = GetParam(); i < GetParam() + 70; ++i) copy.push_back(EdgeAdded{static_cast<EdgeIndex>(i)});
  expect_in_order(copy, GetParam() + 70);
  expect_in_order(original, GetParam());
}

// Room made for a record that never comes (its change was refused) opens a block at a full one's end: the
// walks, the last record and the records written after it stay as they were.
TEST_P(ChangeRecordJournalCounts, KeepTheOrderAroundRoomMadeAndLeftUnused) {
  ChangeRecordJournal journal = journal_of(GetParam());
  journal.make_room();
  expect_in_order(journal, GetParam());
  for (std::size_t i = GetParam(); i < GetParam() + 70; ++i) {
    journal.make_room();
    journal.push_back(EdgeAdded{static_cast<EdgeIndex>(i)});
  }
  journal.make_room();
  expect_in_order(journal, GetParam() + 70);
  const ChangeRecordJournal copy = journal;
  expect_in_order(copy, GetParam() + 70);
}

// A record stays where it was written: a block never grows once it holds records, also in a copy (which
// holds its blocks at their filled size) and in a journal moved into another. A journal moved from is empty
// and takes records again.
TEST_P(ChangeRecordJournalCounts, KeepEachRecordInPlaceAsMoreAreWritten) {
  ChangeRecordJournal original = journal_of(GetParam());
  ChangeRecordJournal copy = original;
  ChangeRecordJournal moved = std::move(original);
  for (ChangeRecordJournal* journal : {&copy, &moved}) {
    std::vector<const ChangeRecord*> places;
    for (std::size_t i = GetParam(); i < GetParam() + 5000; ++i) {
      journal->push_back(EdgeAdded{static_cast<EdgeIndex>(i)});
      places.push_back(&journal->back());
    }
    expect_in_order(*journal, GetParam() + 5000);
    for (std::size_t i = 0; i < places.size(); ++i) ASSERT_EQ(&(*journal)[GetParam() + i], places[i]) << i;
  }
  expect_in_order(original, 0);
  for (std::size_t i = 0; i < 70; ++i) original.push_back(EdgeAdded{static_cast<EdgeIndex>(i)});
  expect_in_order(original, 70);
}

// Around the first block (64), the second (64 + 128), the largest block size (4096) and past it.
INSTANTIATE_TEST_SUITE_P(Counts, ChangeRecordJournalCounts,
                         ::testing::Values(0u, 1u, 63u, 64u, 65u, 191u, 192u, 193u, 8127u, 8128u, 8129u, 20000u));

}  // namespace
}  // namespace tessel::graph::storage
