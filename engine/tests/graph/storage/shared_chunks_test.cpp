#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graph/storage/shared_chunks.hpp"

namespace tessel::graph::storage {
namespace {

using Table = SharedChunks<std::string>;
constexpr std::size_t kChunk = Table::kChunkSize;

std::vector<std::string> contents(const Table& table) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < table.size(); ++i) out.push_back(table[i]);
  return out;
}

Table numbered(std::size_t count) {
  std::vector<std::string> records;
  for (std::size_t i = 0; i < count; ++i) records.push_back("r" + std::to_string(i));
  return Table(std::move(records));
}

// A copy taken before a change keeps every record as it was, whatever chunk the change falls in, and the
// changed table reads its own change; chunks the change does not touch stay shared.
struct CopyCase {
  std::string name;
  std::size_t size;
  std::function<void(Table&)> change;
  std::size_t changed_index;  // read back from the changed table
  std::string changed_value;
  bool other_chunk_shared = true;  // the first chunk the change does not reach (the second when it reaches the first)
};

class SharedChunksCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(SharedChunksCopy, KeepsTheEarlierCopyUnchanged) {
  const CopyCase& c = GetParam();
  Table table = numbered(c.size);
  const Table before = table;
  const std::vector<std::string> want = contents(before);
  c.change(table);
  EXPECT_EQ(contents(before), want);
  ASSERT_LT(c.changed_index, table.size());
  EXPECT_EQ(table[c.changed_index], c.changed_value);
  // Records of a chunk the change does not reach are the same objects in both tables.
  const std::size_t other = c.changed_index < kChunk ? kChunk : 0;
  if (c.other_chunk_shared) {
    EXPECT_EQ(&table[other], &before[other]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SharedChunksCopy,
    ::testing::Values(
        CopyCase{"FirstRecord", 2 * kChunk, [](Table& t) { t.mut(0) = "x"; }, 0, "x"},
        CopyCase{"LastRecordOfAChunk", 2 * kChunk, [](Table& t) { t.mut(kChunk - 1) = "x"; }, kChunk - 1, "x"},
        CopyCase{"FirstRecordOfTheSecondChunk", 2 * kChunk + 3, [](Table& t) { t.mut(kChunk) = "x"; }, kChunk, "x"},
        CopyCase{"GrownPastTheEnd", kChunk + 1,
                 [](Table& t) {
                   t.resize(3 * kChunk);
                   t.mut(3 * kChunk - 1) = "x";
                 },
                 3 * kChunk - 1, "x"},
        CopyCase{"CutInsideAChunk", 2 * kChunk,
                 [](Table& t) {
                   t.resize(5);
                   t.resize(2 * kChunk);
                 },
                 kChunk - 1, "", false}),
    [](const auto& info) { return info.param.name; });

// A record written twice through the same table is written in place the second time: only a chunk another
// table holds is copied.
TEST(SharedChunks, AChunkHeldAloneIsWrittenInPlace) {
  Table table = numbered(10);
  std::string* first = &table.mut(3);
  EXPECT_EQ(&table.mut(3), first);
  {
    const Table copy = table;
    EXPECT_NE(&table.mut(3), first);
    EXPECT_EQ(copy[3], "r3");
  }
  std::string* alone = &table.mut(3);
  EXPECT_EQ(&table.mut(3), alone);
}

// Cut and grown again, a table reads defaults where records were, in the chunk it kept and in new chunks.
TEST(SharedChunks, RecordsPastACutReadAsDefaultsWhenGrownAgain) {
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, kChunk - 1, kChunk, kChunk + 1}) {
    Table table = numbered(2 * kChunk + 1);
    table.resize(cut);
    EXPECT_EQ(table.size(), cut);
    table.resize(2 * kChunk + 1);
    for (std::size_t i = 0; i < table.size(); ++i) {
      ASSERT_EQ(table[i], i < cut ? "r" + std::to_string(i) : "") << "cut " << cut << " at " << i;
    }
  }
}

}  // namespace
}  // namespace tessel::graph::storage
