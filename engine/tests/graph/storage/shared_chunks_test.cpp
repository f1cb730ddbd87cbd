#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

// A table whose records are made on first use, each from a source the test can change, and a count of the
// records made.
struct MadeTable {
  using Small = SharedChunks<std::string, 4>;
  std::vector<std::string> source;
  std::atomic<int> made{0};
  auto maker() {
    return [this](std::size_t index, std::string& out) {
      ++made;
      out = source[index];
    };
  }
};

MadeTable::Small unbuilt_of(MadeTable& table, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) table.source.push_back("s" + std::to_string(i));
  return MadeTable::Small::unbuilt(count);
}

// A read makes its record alone, once, from the source as it is when the record is made; its neighbours in
// the chunk stay unmade until they are read.
TEST(SharedChunksMadeOnUse, AReadMakesItsRecordAloneOnce) {
  MadeTable source;
  const auto table = unbuilt_of(source, 10);
  EXPECT_EQ(table.built(5), nullptr);
  EXPECT_EQ(table.get(5, source.maker()), "s5");
  EXPECT_EQ(source.made, 1);
  ASSERT_NE(table.built(5), nullptr);
  for (const std::size_t other : {3, 4, 6, 7, 8}) EXPECT_EQ(table.built(other), nullptr) << other;
  EXPECT_EQ(table.get(5, source.maker()), "s5");
  EXPECT_EQ(source.made, 1);
  source.source[6] = "changed";
  EXPECT_EQ(table.get(6, source.maker()), "changed");  // made only now, from the source as it is now
  source.source[6] = "again";
  EXPECT_EQ(table.get(6, source.maker()), "changed");  // made already: the source is not read again
  EXPECT_EQ(table.built(6), table.built(5) + 1);       // one chunk holds both
  EXPECT_EQ(table.get(9, source.maker()), "s9");
  EXPECT_EQ(source.made, 3);
  EXPECT_EQ(table.built(10), nullptr);
}

// A write makes its record from the source first, and the records beside it are made from the source when
// read; a copy taken before keeps reading the source (its chunk not placed yet), and a copy taken after
// shares the chunk until one of them writes it, records made in the shared chunk by either read by both.
TEST(SharedChunksMadeOnUse, AWriteMakesTheChunkFirstAndCopiesKeepTheirOwn) {
  MadeTable source;
  auto table = unbuilt_of(source, 10);
  const auto before = table;
  table.mut(1, source.maker()) = "w1";
  EXPECT_EQ(table.get(0, source.maker()), "s0");
  EXPECT_EQ(table.get(1, source.maker()), "w1");
  EXPECT_EQ(before.built(1), nullptr);
  EXPECT_EQ(before.get(1, source.maker()), "s1");
  const auto after = table;
  EXPECT_EQ(after.built(2), nullptr);
  EXPECT_EQ(after.get(2, source.maker()), "s2");
  EXPECT_EQ(table.built(2), after.built(2));  // made in the chunk both hold
  const int made = source.made;
  table.mut(2, source.maker()) = "w2";
  EXPECT_EQ(source.made, made);  // the copy took the made record along
  EXPECT_EQ(after.get(2, source.maker()), "s2");
  EXPECT_EQ(after.get(1, source.maker()), "w1");
  EXPECT_EQ(table.get(2, source.maker()), "w2");
  EXPECT_EQ(table.get(3, source.maker()), "s3");
  EXPECT_EQ(after.built(3), nullptr);  // made in the written table's own copy of the chunk
  // Grown, the table's new places hold defaults, in its new chunks and past the old records in the unmade
  // last chunk (never made by the builder), while the old records there are made from the source.
  table.resize(14);
  EXPECT_NE(table.built(13), nullptr);
  EXPECT_EQ(table.get(13, source.maker()), "");
  EXPECT_NE(table.built(11), nullptr);
  EXPECT_EQ(table.built(9), nullptr);
  EXPECT_EQ(table.get(11, source.maker()), "");
  EXPECT_EQ(table.get(10, source.maker()), "");
  EXPECT_EQ(table.get(9, source.maker()), "s9");
  EXPECT_EQ(table.get(5, source.maker()), "s5");
}

// Many readers reaching the same unmade records at once make each of them once and read the same records.
TEST(SharedChunksMadeOnUse, ConcurrentReadersMakeEachRecordOnce) {
  MadeTable source;
  const auto table = unbuilt_of(source, 64);
  std::vector<std::vector<const std::string*>> seen(8);
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    readers.emplace_back([&, t] {
      for (std::size_t i = 0; i < 64; ++i) seen[t].push_back(&table.get((i + t * 5) % 64, source.maker()));
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(source.made, 64);
  for (std::size_t t = 0; t < seen.size(); ++t) {
    for (std::size_t i = 0; i < 64; ++i) {
      const std::size_t index = (i + t * 5) % 64;
      ASSERT_EQ(seen[t][i], table.built(index));
      ASSERT_EQ(*seen[t][i], "s" + std::to_string(index));
    }
  }
}

// A copy shares the unmade chunks of the table it was taken from; readers of the table making records in
// them while a writer of the copy writes into the same chunks (copying each first) leave every record of
// the table the source's and every record of the copy the source's or the copy's write, never a record the
// copy took along half made or taken as made before it was.
TEST(SharedChunksMadeOnUse, ReadersOfATableAndAWriterOfItsCopyKeepEachTheirOwn) {
  constexpr std::size_t kCount = 64;
  MadeTable source;
  auto table = unbuilt_of(source, kCount);
  table.get(0, source.maker());  // chunk 0 placed, so the copy shares it with one record made
  auto copy = table;
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (std::size_t i = 0; i < kCount; ++i) table.get((i * 7 + t) % kCount, source.maker());
    });
  }
  for (std::size_t i = 0; i < kCount; i += 2) copy.mut(i, source.maker()) = "w" + std::to_string(i);
  for (auto& reader : readers) reader.join();
  for (std::size_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(table.get(i, source.maker()), "s" + std::to_string(i)) << i;
    ASSERT_EQ(copy.get(i, source.maker()), (i % 2 == 0 ? "w" : "s") + std::to_string(i)) << i;
  }
}

// A drop takes the oldest chunks placed by reads, down to the number kept, and passes over a chunk a write
// reached; a dropped record read again is made anew from the source, and a reference taken before the
// drop still reads the old record while the caller holds what was dropped.
struct DropCase {
  std::string name;
  std::function<void(MadeTable::Small&, MadeTable&)> before;  // on the table of 5 chunks of 4, all read
  std::size_t keep;
  std::vector<std::size_t> dropped_chunks;  // in order
  std::map<std::size_t, std::string> written;  // records the `before` step wrote
};

class SharedChunksDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(SharedChunksDrop, TakesTheOldestChunksMadeByReadsAlone) {
  const DropCase& c = GetParam();
  MadeTable source;
  auto table = unbuilt_of(source, 20);
  // Read chunk by chunk in the order 2, 0, 4, 1, 3, which is the order a drop takes them in.
  for (const std::size_t chunk : {2, 0, 4, 1, 3})
    for (std::size_t at = 0; at < 4; ++at) table.get(chunk * 4 + at, source.maker());
  c.before(table, source);
  const std::string* read_before = &table.get(5, source.maker());
  std::vector<std::shared_ptr<void>> dropped;
  EXPECT_EQ(table.drop_oldest(c.keep, dropped), c.dropped_chunks.size() * 4);
  EXPECT_EQ(dropped.size(), c.dropped_chunks.size());
  EXPECT_LE(table.read_chunks(), c.keep);
  const auto gone = [&](std::size_t index) {
    return std::find(c.dropped_chunks.begin(), c.dropped_chunks.end(), index / 4) != c.dropped_chunks.end();
  };
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(table.built(i) == nullptr, gone(i)) << i;
  // Taken before the drop, the reference reads its record as long as the dropped chunks are held.
  EXPECT_EQ(*read_before, c.written.contains(5) ? c.written.at(5) : "s5");
  // Read again, a dropped record comes from the source as it is now; a kept one is the record it was.
  for (std::size_t i = 0; i < 20; ++i) source.source[i] = "new" + std::to_string(i);
  for (std::size_t i = 0; i < 20; ++i) {
    const std::string want =
        c.written.contains(i) ? c.written.at(i) : (gone(i) ? "new" : "s") + std::to_string(i);
    EXPECT_EQ(table.get(i, source.maker()), want) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedChunksDrop,
    ::testing::Values(
        DropCase{"OldestFirst", [](MadeTable::Small&, MadeTable&) {}, 2, {2, 0, 4}, {}},
        DropCase{"KeepAllDropsNothing", [](MadeTable::Small&, MadeTable&) {}, 5, {}, {}},
        DropCase{"KeepNoneDropsAll", [](MadeTable::Small&, MadeTable&) {}, 0, {2, 0, 4, 1, 3}, {}},
        DropCase{"WrittenChunkKept", [](MadeTable::Small& t, MadeTable& s) { t.mut(9, s.maker()) = "w9"; }, 0,
                 {0, 4, 1, 3}, {{9, "w9"}}},
        DropCase{"CutChunkKept",
                 [](MadeTable::Small& t, MadeTable&) {
                   t.resize(18);  // chunk 4 is written: its last two records become defaults
                   t.resize(20);
                 },
                 0, {2, 0, 1, 3}, {{18, ""}, {19, ""}}}),
    [](const auto& info) { return info.param.name; });

// A copy shares its chunks: a drop in one table leaves the other's records in place.
TEST(SharedChunksDrop, ADropLeavesACopysChunks) {
  MadeTable source;
  auto table = unbuilt_of(source, 8);
  for (std::size_t i = 0; i < 8; ++i) table.get(i, source.maker());
  const auto copy = table;
  std::vector<std::shared_ptr<void>> dropped;
  EXPECT_EQ(table.drop_oldest(0, dropped), 8u);
  dropped.clear();
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(table.built(i), nullptr);
    ASSERT_NE(copy.built(i), nullptr);
    EXPECT_EQ(*copy.built(i), "s" + std::to_string(i));
  }
  EXPECT_EQ(copy.read_chunks(), 2u);
}

}  // namespace
}  // namespace tessel::graph::storage
