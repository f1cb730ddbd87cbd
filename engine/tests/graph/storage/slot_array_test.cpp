/*
 * Exercises SlotArray in two ways: growth, copy and move on strings, then the raw storage behind a
 * span of elements on integers. The string test follows one array through 1000 adds, a deep copy,
 * a move and an assignment. The span test compares addresses, not values, so it shows where the
 * elements lie rather than what they hold.
 */
#include "graph/storage/slot_array.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessel::graph::storage {
namespace {

TEST(SlotArray, ElementsKeepTheirAddressesAcrossSegmentsAndCopiesAreDeep) {
  SlotArray<std::string> array;
  // Taken while the array holds one element, so a growth that moved elements would fail the
  // comparison with &array[0] after 999 more adds.
  const std::string* first = &array.emplace_back("element 0 with text beyond the inline buffer");
  for (int i = 1; i < 1000; ++i) array.emplace_back("element " + std::to_string(i) + " with text beyond the buffer");
  EXPECT_EQ(&array[0], first);
  EXPECT_EQ(array.size(), 1000u);
  EXPECT_GE(array.capacity(), 1000u);
  EXPECT_EQ(array[16], "element 16 with text beyond the buffer");
  EXPECT_EQ(array[999], "element 999 with text beyond the buffer");

  SlotArray<std::string> copy = array;
  copy[5] = "changed";
  EXPECT_EQ(array[5], "element 5 with text beyond the buffer");

  SlotArray<std::string> moved = std::move(copy);
  EXPECT_EQ(moved[5], "changed");
  EXPECT_EQ(moved.size(), 1000u);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from array is empty
  // The target already holds 1000 elements, and assignment must replace them: slot 5 goes from
  // "changed" back to the source's text.
  moved = array;
  EXPECT_EQ(moved[5], "element 5 with text beyond the buffer");
}

// The storage a caller has faulted in ahead of a fill: for every span of elements, crossing segment borders
// or not, the ranges are exactly the elements' own bytes, in order, with nothing left out or added.
struct StorageSpan {
  std::size_t from;
  std::size_t to;
};
void PrintTo(const StorageSpan& c, std::ostream* os) { *os << c.from; }

class SlotArrayStorage : public ::testing::TestWithParam<StorageSpan> {};

TEST_P(SlotArrayStorage, RangesAreTheElementsBytesInOrder) {
  SlotArray<std::uint64_t> array;
  array.reserve(GetParam().to);
  EXPECT_GE(array.capacity(), GetParam().to);
  EXPECT_EQ(array.size(), 0u);
  for (std::size_t i = 0; i < GetParam().to; ++i) array.emplace_back(i);
  const auto ranges = array.storage_of(GetParam().from, GetParam().to);
  std::vector<const std::byte*> covered;
  // Collects one address per eight-byte element, so the span 5 to 15 must yield ten, however many
  // ranges it is cut into.
  for (const auto range : ranges) {
    for (std::size_t b = 0; b < range.size(); b += sizeof(std::uint64_t)) covered.push_back(range.data() + b);
  }
  // Fatal on mismatch, because the loop below indexes covered by element and would read past the
  // end of a short list.
  ASSERT_EQ(covered.size(), GetParam().to - GetParam().from);
  for (std::size_t i = GetParam().from; i < GetParam().to; ++i) {
    EXPECT_EQ(covered[i - GetParam().from], reinterpret_cast<const std::byte*>(&array[i])) << "element " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Spans, SlotArrayStorage,
                         ::testing::Values(StorageSpan{0, 0}, StorageSpan{0, 16}, StorageSpan{5, 15}, StorageSpan{15, 17},
                                           StorageSpan{0, 1000}, StorageSpan{47, 49}, StorageSpan{200, 1013}),
                         [](const auto& info) {
                           return "From" + std::to_string(info.param.from) + "To" + std::to_string(info.param.to);
                         });

}  // namespace
}  // namespace tessel::graph::storage
