#include "graph/storage/slot_array.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessel::graph::storage {
namespace {

TEST(SlotArray, ElementsKeepTheirAddressesAcrossSegmentsAndCopiesAreDeep) {
  SlotArray<std::string> array;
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
  moved = array;
  EXPECT_EQ(moved[5], "element 5 with text beyond the buffer");
}

}  // namespace
}  // namespace tessel::graph::storage
