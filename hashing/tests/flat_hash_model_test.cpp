// Random operation sequences on the tables against the standard unordered containers, for each kind of key the
// project uses: integers, strings looked up by views and C strings, and a custom hash that collides on purpose.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hashing/flat_hash.hpp"

namespace {

// Distinct keys of each kind, made from their numbers.
struct IntKeys {
  using Key = std::uint64_t;
  using Map = hashing::FlatHashMap<Key, int>;
  using Set = hashing::FlatHashSet<Key>;
  static Key make(std::uint64_t i) { return i * 0x9E3779B97F4A7C15ULL; }
};

struct StringKeys {
  using Key = std::string;
  using Map = hashing::FlatHashMap<Key, int>;
  using Set = hashing::FlatHashSet<Key>;
  // Some keys are longer than the short-string buffer, so that a growth moves heap storage.
  static Key make(std::uint64_t i) { return (i % 3 == 0 ? std::string(40, 'k') : std::string("k")) + std::to_string(i); }
};

// Hashes many keys alike (the same seven low bits and the same probe start): long probes, full groups,
// tombstones in the way.
struct CollidingHash {
  std::size_t operator()(std::uint64_t key) const noexcept { return (key % 5) * 0x10001; }
};
struct CollidingKeys {
  using Key = std::uint64_t;
  using Map = hashing::FlatHashMap<Key, int, CollidingHash>;
  using Set = hashing::FlatHashSet<Key, CollidingHash>;
  static Key make(std::uint64_t i) { return i; }
};

template <class Kind>
class ModelTest : public ::testing::Test {};
using Kinds = ::testing::Types<IntKeys, StringKeys, CollidingKeys>;
TYPED_TEST_SUITE(ModelTest, Kinds);

// Finds a key by one of the lookup forms its kind has; a string key is found by a view and a C string as well.
template <class Kind, class Map>
typename Map::const_iterator find_by_form(const Map& map, const typename Kind::Key& key, int form) {
  if constexpr (std::is_same_v<Kind, StringKeys>) {
    switch (form % 3) {
      case 0: return map.find(std::string_view(key));
      case 1: return map.find(key.c_str());
      default: return map.find(key);
    }
  } else {
    return map.find(key);
  }
}

template <class Map, class Model>
void expect_same(const Map& map, const Model& model) {
  ASSERT_EQ(map.size(), model.size());
  ASSERT_EQ(map.empty(), model.empty());
  std::size_t walked = 0;
  for (const auto& [key, value] : map) {
    ++walked;
    const auto it = model.find(key);
    ASSERT_NE(it, model.end()) << "an element the model does not hold";
    ASSERT_EQ(value, it->second);
  }
  ASSERT_EQ(walked, model.size()) << "iteration walked a different number of elements than size()";
  for (const auto& [key, value] : model) {
    const auto it = map.find(key);
    ASSERT_NE(it, map.end()) << "a held element is not found";
    ASSERT_EQ(it->second, value);
  }
}

TYPED_TEST(ModelTest, RandomMapOperationsMatchTheStandardMap) {
  using Kind = TypeParam;
  using Key = typename Kind::Key;
  typename Kind::Map map;
  std::unordered_map<Key, int> model;
  std::mt19937_64 random(20260119);
  // A small key range keeps erasures and re-insertions hitting the same keys: tombstones are made and reused.
  constexpr std::uint64_t kKeys = 300;
  for (int step = 0; step < 40000; ++step) {
    const Key key = Kind::make(random() % kKeys);
    const int value = static_cast<int>(random() % 1000);
    const int form = static_cast<int>(random() % 3);
    switch (random() % 14) {
      case 0:
      case 1: {
        const bool inserted = map.insert({key, value}).second;
        ASSERT_EQ(inserted, model.insert({key, value}).second);
        break;
      }
      case 2: {
        const bool inserted = map.emplace(key, value).second;
        ASSERT_EQ(inserted, model.emplace(key, value).second);
        break;
      }
      case 3: {
        const bool inserted = map.try_emplace(key, value).second;
        ASSERT_EQ(inserted, model.try_emplace(key, value).second);
        break;
      }
      case 4:
        map[key] += value;
        model[key] += value;
        break;
      case 5: {
        const bool inserted = map.insert_or_assign(key, value).second;
        ASSERT_EQ(inserted, model.insert_or_assign(key, value).second);
        break;
      }
      case 6:
      case 7:
        ASSERT_EQ(map.erase(key), model.erase(key));
        break;
      case 8: {
        auto it = map.find(key);
        if (it != map.end()) map.erase(it);
        model.erase(key);
        break;
      }
      case 9: {
        const auto it = find_by_form<Kind>(map, key, form);
        const auto expected = model.find(key);
        ASSERT_EQ(it == map.end(), expected == model.end());
        if (it != map.end()) {
          ASSERT_EQ(it->second, expected->second);
        }
        ASSERT_EQ(map.contains(key), model.contains(key));
        break;
      }
      case 10: {
        auto node = map.extract(key);
        const auto expected = model.find(key);
        ASSERT_EQ(node.empty(), expected == model.end());
        if (!node.empty()) {
          ASSERT_EQ(node.key(), key);
          ASSERT_EQ(node.mapped(), expected->second);
          model.erase(expected);
        }
        break;
      }
      case 11:
        if (random() % 50 == 0) {
          const std::size_t erased = hashing::erase_if(map, [&](const auto& entry) { return entry.second % 3 == 0; });
          ASSERT_EQ(erased, std::erase_if(model, [&](const auto& entry) { return entry.second % 3 == 0; }));
        }
        break;
      case 12:
        if (random() % 100 == 0) {
          typename Kind::Map copy = map;  // copied, then moved back: both roads keep every element
          expect_same(copy, model);
          typename Kind::Map moved = std::move(copy);
          ASSERT_TRUE(copy.empty());
          ASSERT_EQ(copy.begin(), copy.end());
          ASSERT_TRUE(moved == map);
          map = std::move(moved);
        }
        break;
      default:
        if (random() % 200 == 0) {
          map.clear();
          model.clear();
        } else if (random() % 100 == 0) {
          map.reserve(model.size() + random() % 200);
        }
        break;
    }
    if (step % 257 == 0) expect_same(map, model);
  }
  expect_same(map, model);
}

TYPED_TEST(ModelTest, RandomSetOperationsMatchTheStandardSet) {
  using Kind = TypeParam;
  using Key = typename Kind::Key;
  typename Kind::Set set;
  std::unordered_set<Key> model;
  std::mt19937_64 random(77);
  for (int step = 0; step < 20000; ++step) {
    const Key key = Kind::make(random() % 200);
    switch (random() % 5) {
      case 0:
      case 1:
        ASSERT_EQ(set.insert(key).second, model.insert(key).second);
        break;
      case 2:
        ASSERT_EQ(set.emplace(key).second, model.emplace(key).second);
        break;
      case 3:
        ASSERT_EQ(set.erase(key), model.erase(key));
        break;
      default:
        ASSERT_EQ(set.count(key), model.count(key));
        break;
    }
    ASSERT_EQ(set.size(), model.size());
  }
  std::size_t walked = 0;
  for (const Key& key : set) {
    ++walked;
    ASSERT_TRUE(model.contains(key));
  }
  ASSERT_EQ(walked, model.size());
}

// Fills a table up to each size around the growth points, then erases and refills: every element stays
// reachable across the growths, and erasing as many as are inserted grows the table at most once (a deleted slot
// is reused, or swept by a rebuild at the same capacity, never left to force growth after growth).
TYPED_TEST(ModelTest, GrowthBoundariesAndTombstoneReuse) {
  using Kind = TypeParam;
  for (std::uint64_t n : {1, 6, 7, 8, 14, 15, 16, 27, 28, 29, 111, 112, 113}) {
    typename Kind::Map map;
    std::unordered_map<typename Kind::Key, int> model;
    for (std::uint64_t i = 0; i < n; ++i) {
      map.emplace(Kind::make(i), static_cast<int>(i));
      model.emplace(Kind::make(i), static_cast<int>(i));
      expect_same(map, model);
    }
    const std::size_t capacity = map.capacity();
    // Churn: each round erases the oldest key and inserts a new one, so the size stays n.
    for (std::uint64_t i = n; i < n + 20 * (n + 16); ++i) {
      ASSERT_EQ(map.erase(Kind::make(i - n)), 1u);
      model.erase(Kind::make(i - n));
      map.emplace(Kind::make(i), static_cast<int>(i));
      model.emplace(Kind::make(i), static_cast<int>(i));
    }
    expect_same(map, model);
    EXPECT_LE(map.capacity(), 2 * capacity + 1) << "size " << n << ": churn at a constant size kept growing the table";
  }
}

}  // namespace

namespace {

// A set's element is its whole key even when it is a pair: two pairs that share their `first` are two elements.
TEST(SetOfPairs, IsKeyedByTheWholePair) {
  hashing::FlatHashSet<std::pair<std::string, std::string>> set;
  EXPECT_TRUE(set.insert({"type", "a"}).second);
  EXPECT_TRUE(set.insert(std::pair<std::string, std::string>("type", "b")).second);
  EXPECT_TRUE(set.emplace("other", "a").second);
  EXPECT_FALSE(set.emplace("type", "a").second);
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.contains(std::pair<std::string, std::string>("type", "b")));
  EXPECT_FALSE(set.contains(std::pair<std::string, std::string>("type", "c")));
  hashing::FlatHashSet<std::pair<std::string, std::string>> copy = set;
  EXPECT_TRUE(copy == set);
  copy.erase(std::pair<std::string, std::string>("type", "a"));
  EXPECT_FALSE(copy == set);
}

}  // namespace
