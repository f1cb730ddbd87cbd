#include <gtest/gtest.h>

#include <cstdint>

#include "graph/languages/cypher/executor/validity_resolution_cache.hpp"

// The statement's kept validity resolutions: nothing is found before the first store, which allocates the
// slots; the first resolution kept for a key stays; a key past the last slot is not kept while the earlier
// ones still are.
namespace tessel::graph::languages::cypher::executor {
namespace {

ValidityResolutionKey key_of(std::uint64_t type_key) { return ValidityResolutionKey{type_key, std::nullopt, std::nullopt}; }

ValidityResolution fields(const char* from, const char* to) { return ValidityFields{from, to}; }

TEST(ValidityResolutionCache, KeepsTheFirstResolutionOfEachKeyUpToItsSlots) {
  ValidityResolutionCache cache;
  EXPECT_FALSE(cache.find(key_of(0)));

  cache.store(key_of(0), fields("from", "to"));
  cache.store(key_of(0), fields("other_from", "other_to"));
  cache.store(key_of(1), std::nullopt);
  ASSERT_TRUE(cache.find(key_of(0)));
  EXPECT_EQ(*cache.find(key_of(0)), fields("from", "to"));
  ASSERT_TRUE(cache.find(key_of(1)));
  EXPECT_EQ(*cache.find(key_of(1)), std::nullopt);
  EXPECT_FALSE(cache.find(key_of(2)));

  for (std::uint64_t type = 2; type <= ValidityResolutionCache::kSlots; ++type)
    cache.store(key_of(type), fields("a", "b"));
  EXPECT_FALSE(cache.find(key_of(ValidityResolutionCache::kSlots)));
  for (std::uint64_t type = 0; type < ValidityResolutionCache::kSlots; ++type) EXPECT_TRUE(cache.find(key_of(type))) << type;
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor
