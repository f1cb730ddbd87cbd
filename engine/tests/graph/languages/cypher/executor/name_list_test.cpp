// The names of a row: a wide row keeps a hash index, which must answer exactly as the plain list does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/languages/cypher/executor/result_row.hpp"

namespace tessel::graph::languages::cypher::executor {
namespace {

class NameListWidth : public ::testing::TestWithParam<std::size_t> {};

std::string name_at(std::size_t k) { return "c" + std::to_string(k); }

// A plain vector of pairs, the list's reference behaviour.
struct Reference {
  std::vector<std::pair<RowName, int>> entries;
  const int* find(const std::string& name) const {
    for (const auto& e : entries)
      if (e.first == name) return &e.second;
    return nullptr;
  }
};

void expect_same(const NameList<int>& list, const Reference& ref, std::size_t names) {
  ASSERT_EQ(list.entries(), ref.entries);
  for (std::size_t k = 0; k < names + 2; ++k) {
    const int* got = list.find(name_at(k));
    const int* want = ref.find(name_at(k));
    ASSERT_EQ(got == nullptr, want == nullptr) << name_at(k);
    if (got != nullptr) {
      EXPECT_EQ(*got, *want) << name_at(k);
    }
  }
}

TEST_P(NameListWidth, BindsFindsRebindsAndRemovesAsAPlainList) {
  const std::size_t names = GetParam();
  NameList<int> list;
  Reference ref;
  for (std::size_t k = 0; k < names; ++k) {
    list.bind(name_at(k), static_cast<int>(k));
    ref.entries.emplace_back(name_at(k), static_cast<int>(k));
  }
  expect_same(list, ref, names);
  // Binding a name again replaces its payload in place.
  list.bind(name_at(names / 2), -1);
  ref.entries[names / 2].second = -1;
  expect_same(list, ref, names);
  // Removal moves the last entry into the freed place.
  ASSERT_TRUE(list.remove_swapping_last(name_at(1)));
  std::swap(ref.entries[1], ref.entries.back());
  ref.entries.pop_back();
  expect_same(list, ref, names);
  EXPECT_FALSE(list.remove_swapping_last(name_at(1)));
  ASSERT_TRUE(list.remove_swapping_last(list.entries().back().first));
  ref.entries.pop_back();
  expect_same(list, ref, names);
  // A copy answers on its own: changing it leaves the original as it was.
  NameList<int> copy = list;
  copy.bind(name_at(0), 99);
  copy.bind("extra", 7);
  expect_same(list, ref, names);
  EXPECT_EQ(*copy.find(name_at(0)), 99);
  EXPECT_EQ(*copy.find("extra"), 7);
  EXPECT_EQ(list.find("extra"), nullptr);
  list.clear();
  EXPECT_EQ(list.find(name_at(0)), nullptr);
  list.bind(name_at(3), 3);
  EXPECT_EQ(*list.find(name_at(3)), 3);
}

// Below, at and beyond the width from which the list keeps its index.
INSTANTIATE_TEST_SUITE_P(Cypher, NameListWidth,
                         ::testing::Values(std::size_t{4}, NameList<int>::kIndexFrom, NameList<int>::kIndexFrom + 1,
                                           std::size_t{500}));

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor
