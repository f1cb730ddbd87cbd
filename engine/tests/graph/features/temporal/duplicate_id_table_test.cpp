#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/features/temporal/duplicate_id_table.hpp"
#include "graph/features/temporal/temporal_caches.hpp"

// The duplicate-id table of a node type: which nodes it lists, in which order, the room it is charged for and
// where its build gives up; and its entry in the temporal caches.
namespace tessel::graph::features::temporal {
namespace {

struct TableCase {
  std::string label;
  std::vector<std::uint32_t> members;
  // The node the id index answers for each member's id; a member left out has no id.
  std::map<std::uint32_t, std::uint32_t> canonical;
  std::uint64_t budget;
  std::optional<std::vector<DuplicateIdEntry>> want;  // none: the build gives up
  std::uint64_t capacity = 0;
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.label; }

std::vector<std::uint32_t> iota_members(std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(first + i);
  return out;
}

// Node 100 first, then `duplicates` more nodes carrying its id.
TableCase one_id_many_times(std::string label, std::uint32_t duplicates, std::uint64_t budget, bool fits,
                            std::uint64_t capacity) {
  TableCase c{std::move(label), iota_members(100, duplicates + 1), {}, budget, std::nullopt, capacity};
  std::vector<DuplicateIdEntry> entries;
  for (std::uint32_t i = 0; i <= duplicates; ++i) {
    c.canonical[100 + i] = 100;
    if (i > 0) entries.push_back({100, i, 100 + i});
  }
  if (fits) c.want = entries;
  return c;
}

const std::vector<TableCase> kTables = {
    {"unique ids give an empty table", {4, 5, 6}, {{4, 4}, {5, 5}, {6, 6}}, 0, std::vector<DuplicateIdEntry>{}, 0},
    {"the versions of one id follow their canonical node in position order",
     {10, 11, 12, 13},
     {{10, 10}, {11, 10}, {12, 12}, {13, 10}},
     192,
     std::vector<DuplicateIdEntry>{{10, 1, 11}, {10, 3, 13}},
     16},
    {"entries are sorted by canonical node, not by position",
     {5, 6, 7, 8},
     {{5, 5}, {6, 6}, {7, 6}, {8, 5}},
     1000,
     std::vector<DuplicateIdEntry>{{5, 3, 8}, {6, 2, 7}},
     16},
    {"a member without an id is left out", {1, 2, 3}, {{1, 1}, {3, 1}}, 192, std::vector<DuplicateIdEntry>{{1, 2, 3}},
     16},
    {"the first room of 16 entries must fit", {10, 11}, {{10, 10}, {11, 10}}, 191, std::nullopt},
    one_id_many_times("sixteen entries fit the first room", 16, 192, true, 16),
    // Growing to 32 holds the 16 entries and the new room of 32 at once: 48 x 12 bytes.
    one_id_many_times("growing needs the old entries and the new room", 17, 575, false, 0),
    one_id_many_times("the grown room is charged whole", 17, 576, true, 32),
};

class DuplicateIdTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(DuplicateIdTables, ListTheOtherVersionsOfEachId) {
  const TableCase& c = GetParam();
  const auto built = duplicate_id_table_build(
      c.members,
      [&](std::uint32_t member) -> std::optional<std::uint32_t> {
        const auto it = c.canonical.find(member);
        if (it == c.canonical.end()) return std::nullopt;
        return it->second;
      },
      c.budget);
  ASSERT_EQ(built.has_value(), c.want.has_value());
  if (!built) return;
  EXPECT_EQ(built->entries, *c.want);
  EXPECT_EQ(built->capacity, c.capacity);
  EXPECT_EQ(built->byte_size(), 12 * c.capacity);
}

INSTANTIATE_TEST_SUITE_P(Builds, DuplicateIdTables, ::testing::ValuesIn(kTables),
                         [](const auto& info) {
                           std::string name;
                           for (const char ch : info.param.label) name += std::isalnum(ch) ? ch : '_';
                           return name;
                         });

TEST(DuplicateIdTable, VersionsOfOneCanonicalNodeAreOneRun) {
  DuplicateIdTable table;
  table.entries = {{3, 1, 30}, {5, 2, 50}, {5, 4, 51}, {9, 6, 90}};
  table.capacity = 16;
  const auto run = table.versions_of(5);
  ASSERT_EQ(run.size(), 2u);
  EXPECT_EQ(run[0], (DuplicateIdEntry{5, 2, 50}));
  EXPECT_EQ(run[1], (DuplicateIdEntry{5, 4, 51}));
  EXPECT_TRUE(table.versions_of(4).empty());
  EXPECT_TRUE(table.versions_of(10).empty());
}

DuplicateIdTable table_of(std::uint64_t capacity) {
  DuplicateIdTable table;
  table.entries = {{1, 1, 2}};
  table.capacity = capacity;
  return table;
}

TEST(DuplicateIdCache, KeepsOneEntryPerTypeUntilTheGraphChanges) {
  TemporalCaches caches;
  EXPECT_EQ(caches.find_duplicate_ids(7, "Fn"), std::nullopt);
  const auto kept = caches.insert_duplicate_ids(7, "Fn", table_of(16), 10'000);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(caches.find_duplicate_ids(7, "Fn"), kept);
  EXPECT_EQ(caches.find_duplicate_ids(7, "Other"), std::nullopt);
  // Another build of the same type that got there second is given the first one's table.
  EXPECT_EQ(caches.insert_duplicate_ids(7, "Fn", table_of(16), 10'000), kept);
  EXPECT_EQ(caches.duplicate_id_entry_count(), 1u);
  // Stale caches answer nothing; the next insertion empties them.
  EXPECT_EQ(caches.find_duplicate_ids(8, "Fn"), std::nullopt);
  caches.insert_duplicate_ids(8, "Other", table_of(16), 10'000);
  EXPECT_EQ(caches.duplicate_id_entry_count(), 1u);
  EXPECT_EQ(caches.find_duplicate_ids(8, "Fn"), std::nullopt);
}

// An entry without a table stands for "scan this type" until the caches are emptied, so the build that did
// not fit is not tried again by every lookup.
TEST(DuplicateIdCache, ATableThatDoesNotFitIsKeptAsAnEntryWithoutOne) {
  TemporalCaches caches;
  EXPECT_EQ(caches.insert_duplicate_ids(7, "Fn", std::nullopt, 10'000), nullptr);
  const auto found = caches.find_duplicate_ids(7, "Fn");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, nullptr);
  // 16 entries take 192 bytes, over a cap of 191.
  EXPECT_EQ(caches.insert_duplicate_ids(7, "Big", table_of(16), 191), nullptr);
  ASSERT_TRUE(caches.find_duplicate_ids(7, "Big").has_value());
  EXPECT_EQ(*caches.find_duplicate_ids(7, "Big"), nullptr);
}

TEST(DuplicateIdCache, TablesCountAgainstTheBudgetOfLaterBuilds) {
  TemporalCaches caches;
  EXPECT_EQ(caches.build_budget(7, 1'000), 1'000u);
  caches.insert_duplicate_ids(7, "Fn", table_of(16), 1'000);
  EXPECT_EQ(caches.build_budget(7, 1'000), 1'000u - 192u);
  caches.insert_duplicate_ids(7, "Other", table_of(32), 1'000);
  EXPECT_EQ(caches.build_budget(7, 1'000), 1'000u - 192u - 384u);
  // A third table would pass the cap beside the two.
  EXPECT_EQ(caches.insert_duplicate_ids(7, "Third", table_of(64), 1'000), nullptr);
  caches.clear();
  EXPECT_EQ(caches.build_budget(7, 1'000), 1'000u);
}

}  // namespace
}  // namespace tessel::graph::features::temporal
