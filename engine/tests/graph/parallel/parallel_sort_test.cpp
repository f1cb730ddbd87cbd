#include "graph/parallel/parallel_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessel::graph::parallel {
namespace {

// Items of few distinct keys, each tagged with its first position: a sort that is not stable, a run left
// unsorted or a merge round skipped puts some tag out of std::stable_sort's place.
std::vector<std::pair<std::uint32_t, std::size_t>> tagged_items(std::size_t count, std::uint32_t keys) {
  std::vector<std::pair<std::uint32_t, std::size_t>> items;
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    items.emplace_back(static_cast<std::uint32_t>(state >> 33) % keys, i);
  }
  return items;
}

struct SortCase {
  std::size_t count;
  unsigned threads;
  std::size_t shortest_run;
};

// Whatever the length, the threads and the runs (one run, an odd number of runs, more threads than runs, a
// run count that is no power of two), the order is std::stable_sort's.
TEST(StableSortParallel, GivesTheStableSortOrder) {
  const SortCase cases[] = {{0, 4, 1},     {1, 4, 1},     {5, 8, 1},       {1000, 1, 16},  {1000, 3, 16},
                            {1000, 7, 16}, {1000, 16, 1}, {4097, 5, 4096}, {50000, 6, 64}, {50000, 13, 100}};
  const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  for (const SortCase& c : cases) {
    for (const std::uint32_t keys : {1u, 7u, 1000000u}) {
      auto expected = tagged_items(c.count, keys);
      auto sorted = expected;
      std::stable_sort(expected.begin(), expected.end(), by_key);
      stable_sort_parallel(sorted, c.threads, by_key, c.shortest_run);
      EXPECT_EQ(sorted, expected) << c.count << " items, " << keys << " keys, " << c.threads << " threads";
    }
  }
}

// Items that own memory move through the runs and merges whole.
TEST(StableSortParallel, MovesOwningItemsWhole) {
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) texts.push_back(std::string(40, 'a' + static_cast<char>((i * 7919) % 26)) + std::to_string(i));
  auto expected = texts;
  std::stable_sort(expected.begin(), expected.end());
  stable_sort_parallel(texts, 6, std::less<>(), 64);
  EXPECT_EQ(texts, expected);
}

}  // namespace
}  // namespace tessel::graph::parallel
