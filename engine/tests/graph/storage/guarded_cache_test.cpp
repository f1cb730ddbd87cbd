#include "graph/storage/guarded_cache.hpp"

#include <gtest/gtest.h>

#include <memory>

// A cache emptied after every change of the graph: each clear releases what was stored since the last one,
// however it was stored, and clearing an empty cache leaves it usable.
namespace tessel::graph::storage {
namespace {

using Cache = GuardedCache<int, int>;

enum class Store { Insert, InsertOrReplace };

class GuardedCacheClear : public ::testing::TestWithParam<Store> {
 protected:
  void store(Cache& cache, int key, int value) {
    auto built = std::make_shared<const int>(value);
    if (GetParam() == Store::Insert) {
      cache.insert(key, built);
    } else {
      cache.insert_or_replace(key, built, [](const int&) { return false; });
    }
  }
};

TEST_P(GuardedCacheClear, ReleasesWhatWasStoredSinceTheLastClear) {
  Cache cache;
  cache.clear();
  for (int round = 0; round < 3; ++round) {
    store(cache, round, round * 10);
    store(cache, round + 100, round);
    ASSERT_NE(cache.lookup(round), nullptr);
    EXPECT_EQ(*cache.lookup(round), round * 10);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.lookup(round), nullptr);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
  }
}

TEST_P(GuardedCacheClear, OfACopyReleasesWhatTheCopyStored) {
  Cache original;
  store(original, 1, 1);
  Cache copy = original;
  EXPECT_EQ(copy.size(), 0u);
  store(copy, 2, 2);
  copy.clear();
  EXPECT_EQ(copy.lookup(2), nullptr);
  ASSERT_NE(original.lookup(1), nullptr);
  original.clear();
  EXPECT_EQ(original.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stores, GuardedCacheClear, ::testing::Values(Store::Insert, Store::InsertOrReplace));

}  // namespace
}  // namespace tessel::graph::storage
