/*
 * Compares the refusal texts of the two slice caps word for word, compares keys in both
 * directions, and drives TemporalCaches through insertions and lookups. The queue tests use slices
 * with nothing set but their byte size and keys that differ by day, then read back which pointers
 * are left and in what order. The first argument of insert_slice and find_slice ties the cache to
 * one state: a different number makes the kept slices stale.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/features/temporal/valid_slice.hpp"
#include "valid_time_test_support.hpp"

// The slice caps' texts, the equality of valid-set keys, and the byte-bounded queue of kept slices.
namespace tessel::graph::features::temporal {
namespace {

using testing::at;
using testing::day;

struct CapCase {
  std::uint64_t bytes;
  std::uint64_t cap;
  std::string want;  // empty: passes
};
void PrintTo(const CapCase& c, std::ostream* os) { *os << "bytes=" << c.bytes << " cap=" << c.cap; }

class SliceByteCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(SliceByteCap, RefusesOnlyWhatPassesTheCap) {
  const CapCase& c = GetParam();
  const auto checked = slice_byte_cap_check(c.bytes, c.cap);
  EXPECT_EQ(checked ? std::string() : checked.error(), c.want);
}

std::string over(const char* need, const char* cap) {
  return std::string("the valid slice would take about ") + need + " MiB, over the " + cap +
         " MiB slice cap (TESSEL_TEMPORAL_SLICE_MAX_BYTES)";
}

// The comparison is made in bytes, not in the rounded MiB of the text: 1000 of 1000 passes, and
// 200 over 100 is refused although both are under one MiB. A cap of 0 is a real limit that lets 0
// bytes pass and refuses 1.
INSTANTIATE_TEST_SUITE_P(Cases, SliceByteCap,
                         ::testing::Values(CapCase{0, 0, ""}, CapCase{1000, 1000, ""}, CapCase{1, 0, over("1", "0")},
                                           // Needed bytes round up, the cap rounds down.
                                           CapCase{1'048'577, 1'048'576, over("2", "1")},
                                           CapCase{3'145'728, 2'097'151, over("3", "1")},
                                           CapCase{200, 100, over("1", "0")}));

TEST(SliceElementCap, NamesTheCapAndTheWayOut) {
  EXPECT_EQ(slice_element_cap_message(3),
            "the valid slice would hold more than 3 nodes and relationships, the Disk-mode slice cap "
            "(TESSEL_TEMPORAL_DISK_SLICE_MAX_ELEMENTS); run it on an in-memory graph, or narrow the declared types");
}

ValidInstant on_day(std::uint32_t d) { return ValidInstant::date(day(2020, 1, d)); }

CoveredTarget covered(std::uint64_t started, std::uint64_t ended) {
  return CoveredTarget{DeclarationTarget{DeclarationKind::Node, "Function", std::nullopt},
                       TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt}, started,
                       ended};
}

struct KeyCase {
  std::string label;
  ValidSetKey a;
  ValidSetKey b;
  bool equal;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.label; }

class ValidSetKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ValidSetKeys, CompareAsTheirValidSets) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(c.a == c.b, c.equal);
  EXPECT_EQ(c.b == c.a, c.equal);
}

// The instant counts only when the second field, the row-test flag, is set: with it off, equal
// targets and counts make days 1 and 9 the same set. With it on, days 1 and 2 differ, and so do a
// date and its midnight. The labels become test names, so they must keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidSetKeys,
    ::testing::Values(
        KeyCase{"indexed_counts_fix_the_set", {{covered(3, 1)}, false, on_day(1)}, {{covered(3, 1)}, false, on_day(9)}, true},
        KeyCase{"other_counts", {{covered(3, 1)}, false, on_day(1)}, {{covered(3, 2)}, false, on_day(1)}, false},
        KeyCase{"row_tests_need_the_same_instant", {{covered(3, 1)}, true, on_day(1)}, {{covered(3, 1)}, true, on_day(2)}, false},
        KeyCase{"row_tests_at_the_same_instant", {{}, true, on_day(4)}, {{}, true, on_day(4)}, true},
        KeyCase{"one_tested_by_row_one_not", {{}, true, on_day(4)}, {{}, false, on_day(4)}, false},
        KeyCase{"a_date_is_not_its_midnight", {{}, true, on_day(4)}, {{}, true, ValidInstant{at(2020, 1, 4, 0, 0), false}}, false},
        KeyCase{"more_covered_targets", {{covered(1, 0)}, false, on_day(4)}, {{covered(1, 0), covered(1, 0)}, false, on_day(4)}, false}),
    [](const auto& info) { return info.param.label; });

std::shared_ptr<const ValidSlice> slice_of_mib(std::uint64_t mib) {
  auto slice = std::make_shared<ValidSlice>();
  slice->slice_bytes = mib * 1'048'576;
  return slice;
}

// The row-test flag is on so that the day tells keys apart; with it off and no targets, these keys
// would all be equal.
ValidSetKey key_on(std::uint32_t d) { return ValidSetKey{{}, true, on_day(d)}; }

// 120 and 50 MiB fit the cap of 200, but 60 more makes 230, so the 120 goes and 110 remain. The
// expected list runs from oldest to newest.
TEST(ValidSliceQueue, EvictsTheOldestUntilTheNewSliceFits) {
  TemporalCaches caches;
  const std::uint64_t cap = 200 * 1'048'576;
  const auto oldest = slice_of_mib(120);
  const auto middle = slice_of_mib(50);
  const auto newest = slice_of_mib(60);
  caches.insert_slice(7, key_on(1), oldest, cap);
  caches.insert_slice(7, key_on(2), middle, cap);
  caches.insert_slice(7, key_on(3), newest, cap);
  EXPECT_EQ(caches.slices(), (std::vector<std::shared_ptr<const ValidSlice>>{middle, newest}));
  EXPECT_EQ(caches.find_slice(7, key_on(1)), nullptr);
}

TEST(ValidSliceQueue, AHitBecomesTheNewestAndIsEvictedLast) {
  TemporalCaches caches;
  const std::uint64_t cap = 100 * 1'048'576;
  const auto first = slice_of_mib(40);
  const auto second = slice_of_mib(40);
  caches.insert_slice(7, key_on(1), first, cap);
  caches.insert_slice(7, key_on(2), second, cap);
  // This lookup is a step of the test as well as a check: it moves the first slice behind the
  // second, so that 40 more MiB on top of 80 pushes out the second.
  EXPECT_EQ(caches.find_slice(7, key_on(1)), first);
  caches.insert_slice(7, key_on(3), slice_of_mib(40), cap);
  EXPECT_EQ(caches.find_slice(7, key_on(2)), nullptr);
  EXPECT_EQ(caches.find_slice(7, key_on(1)), first);
}

// 101 MiB cannot fit a cap of 100, so that slice is not kept. The last slice has the same key and
// size as the one before but is another object, and comparing pointers shows that the earlier one
// stays.
TEST(ValidSliceQueue, KeepsNeitherASliceOverTheCapNorASecondOfOneKey) {
  TemporalCaches caches;
  const std::uint64_t cap = 100 * 1'048'576;
  caches.insert_slice(7, key_on(1), slice_of_mib(101), cap);
  EXPECT_TRUE(caches.slices().empty());
  const auto first = slice_of_mib(10);
  caches.insert_slice(7, key_on(1), first, cap);
  caches.insert_slice(7, key_on(1), slice_of_mib(10), cap);
  EXPECT_EQ(caches.slices(), (std::vector<std::shared_ptr<const ValidSlice>>{first}));
}

TEST(ValidSliceQueue, StaleCachesAnswerNothingAndAreEmptiedByTheNextInsertion) {
  TemporalCaches caches;
  const std::uint64_t cap = 100 * 1'048'576;
  caches.insert_slice(7, key_on(1), slice_of_mib(10), cap);
  // A lookup under another number finds nothing but leaves the slice in place. The insertion under
  // 8 then clears it, not the cap, as both slices together take 20 of 100 MiB.
  EXPECT_EQ(caches.find_slice(8, key_on(1)), nullptr);
  EXPECT_EQ(caches.slices().size(), 1u);
  const auto fresh = slice_of_mib(10);
  caches.insert_slice(8, key_on(2), fresh, cap);
  EXPECT_EQ(caches.slices(), (std::vector<std::shared_ptr<const ValidSlice>>{fresh}));
}

}  // namespace
}  // namespace tessel::graph::features::temporal
