// The tables after a refused allocation or a throwing element constructor: each operation is run with its Nth
// allocation refused, for every N it makes; after the throw the table holds exactly what it held before, keeps
// its capacity, goes on working and is destroyed without a leak.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "hashing/flat_hash.hpp"

namespace {

// What a test's allocators share: which allocation to refuse and how many blocks are still out.
struct Ledger {
  long refuse_at = 0;  // 0: none; else the refuse_at-th allocation counted from arming throws
  long allocations = 0;
  long live_blocks = 0;
  bool refused = false;

  void arm(long n) {
    refuse_at = n;
    allocations = 0;
    refused = false;
  }
  void disarm() { refuse_at = 0; }
};

template <class T>
struct RefusingAlloc {
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  explicit RefusingAlloc(Ledger* l) noexcept : ledger(l) {}
  template <class U>
  RefusingAlloc(const RefusingAlloc<U>& other) noexcept : ledger(other.ledger) {}

  T* allocate(std::size_t n) {
    if (ledger->refuse_at != 0 && ++ledger->allocations == ledger->refuse_at) {
      ledger->refused = true;
      throw std::bad_alloc();
    }
    ++ledger->live_blocks;
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    --ledger->live_blocks;
    std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const RefusingAlloc& a, const RefusingAlloc& b) noexcept { return a.ledger == b.ledger; }

  Ledger* ledger;
};

// Long values, so that a table's elements own heap storage a damaged table would free twice or leak.
std::string value_of(int key) { return std::string(24, 'v') + std::to_string(key); }

using Map = hashing::FlatHashMap<int, std::string, hashing::DefaultHash<int>, hashing::DefaultEq<int>,
                                 RefusingAlloc<std::pair<const int, std::string>>>;
using Model = std::map<int, std::string>;

void expect_holds(const Map& map, const Model& model) {
  ASSERT_EQ(map.size(), model.size());
  std::size_t walked = 0;
  for (const auto& [key, value] : map) {
    ++walked;
    const auto it = model.find(key);
    ASSERT_NE(it, model.end()) << "key " << key << " is present but was never inserted";
    ASSERT_EQ(value, it->second);
  }
  ASSERT_EQ(walked, model.size());
  for (const auto& [key, value] : model) ASSERT_TRUE(map.contains(key)) << "key " << key << " was lost";
}

Map filled(Ledger& ledger, int from, int to) {
  Map map(0, {}, {}, RefusingAlloc<std::pair<const int, std::string>>(&ledger));
  for (int key = from; key < to; ++key) map.emplace(key, value_of(key));
  return map;
}

Model model_of(int from, int to) {
  Model model;
  for (int key = from; key < to; ++key) model.emplace(key, value_of(key));
  return model;
}

struct RefusalCase {
  const char* name;
  // Runs an operation on `map` (which holds `model`), keeping `model` equal to what the operation has done so
  // far; it throws where the ledger refuses.
  std::function<void(Map& map, Model& model, Ledger& ledger)> run;
  long min_refusals;  // how many of its allocations at least the operation makes
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalSweep : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalSweep, EveryRefusedAllocationLeavesTheTableAsItWas) {
  Ledger ledger;
  long refusals = 0;
  for (long n = 1;; ++n) {
    {
      Map map = filled(ledger, 0, 5);
      Model model = model_of(0, 5);
      const std::size_t capacity_before = map.capacity();
      ledger.arm(n);
      bool threw = false;
      try {
        GetParam().run(map, model, ledger);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      ledger.disarm();
      if (!threw) {
        ASSERT_FALSE(ledger.refused);
        expect_holds(map, model);
        break;
      }
      ++refusals;
      ASSERT_TRUE(ledger.refused);
      expect_holds(map, model);
      // Operations that made no change keep the arrays they had.
      if (map.size() == 5) {
        ASSERT_EQ(map.capacity(), capacity_before) << "refusal " << n;
      }
      // The table goes on working after the refusal.
      for (int key = 1000; key < 1100; ++key) {
        map.emplace(key, value_of(key));
        model.emplace(key, value_of(key));
      }
      ASSERT_EQ(map.erase(1000), 1u);
      model.erase(1000);
      expect_holds(map, model);
    }
    ASSERT_EQ(ledger.live_blocks, 0) << "refusal " << n << " leaked or double-freed the table's arrays";
  }
  EXPECT_GE(refusals, GetParam().min_refusals) << "the operation allocated too little to be swept";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, RefusalSweep,
    ::testing::Values(
        RefusalCase{"InsertsEachForm",
                    [](Map& map, Model& model, Ledger&) {
                      for (int key = 5; key < 300; ++key) {
                        switch (key % 5) {
                          case 0: map.insert({key, value_of(key)}); break;
                          case 1: map.emplace(key, value_of(key)); break;
                          case 2: map.try_emplace(key, value_of(key)); break;
                          case 3: map[key] = value_of(key); break;
                          default: map.insert_or_assign(key, value_of(key)); break;
                        }
                        model.emplace(key, value_of(key));
                      }
                    },
                    5},
        RefusalCase{"InsertsAfterErasures",
                    [](Map& map, Model& model, Ledger&) {
                      for (int key = 5; key < 300; ++key) {
                        map.emplace(key, value_of(key));
                        model.emplace(key, value_of(key));
                        if (key % 3 == 0) {
                          map.erase(key - 2);
                          model.erase(key - 2);
                        }
                      }
                    },
                    5},
        RefusalCase{"Reserve", [](Map& map, Model&, Ledger&) { map.reserve(5000); }, 1},
        RefusalCase{"Rehash", [](Map& map, Model&, Ledger&) { map.rehash(300); }, 1},
        RefusalCase{"CopyConstruct",
                    [](Map& map, Model&, Ledger& ledger) {
                      const long n = ledger.refuse_at;
                      ledger.disarm();
                      Map source = filled(ledger, 0, 200);
                      ledger.arm(n);
                      const Map copy(source);  // the Nth allocation of the copy is refused
                      ASSERT_EQ(copy.size(), 200u);
                      (void)map;
                    },
                    1},
        RefusalCase{"CopyAssign",
                    [](Map& map, Model& model, Ledger& ledger) {
                      const long n = ledger.refuse_at;
                      ledger.disarm();
                      const Map source = filled(ledger, 100, 400);
                      ledger.arm(n);
                      map = source;
                      model = model_of(100, 400);
                    },
                    1},
        RefusalCase{"Merge",
                    [](Map& map, Model& model, Ledger& ledger) {
                      const long n = ledger.refuse_at;
                      ledger.disarm();
                      Map source = filled(ledger, 3, 250);
                      ledger.arm(n);
                      // A refusal part way leaves the elements merged so far here and the rest in `source`.
                      try {
                        map.merge(source);
                      } catch (...) {
                        for (const auto& [key, value] : map) model.emplace(key, value);
                        for (const auto& [key, value] : source) ASSERT_FALSE(map.contains(key) && key >= 5);
                        ASSERT_EQ(source.size() + map.size(), 252u);  // nothing is lost or held twice
                        throw;
                      }
                      for (int key = 5; key < 250; ++key) model.emplace(key, value_of(key));
                      ASSERT_EQ(source.size(), 2u);  // keys 3 and 4 were held already
                    },
                    5}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// An element whose copies are refused after a countdown, and which counts the copies alive. Its move may throw
// (it copies), so a growth must copy the elements and keep the originals until every copy is made.
struct Fragile {
  Fragile(int v, int* countdown, long* live) : value(v), countdown_(countdown), live_(live) { ++*live_; }
  Fragile(const Fragile& other) : value(other.value), countdown_(other.countdown_), live_(other.live_) {
    if (*countdown_ > 0 && --*countdown_ == 0) throw std::runtime_error("copy refused");
    ++*live_;
  }
  Fragile(Fragile&& other) noexcept(false) : Fragile(static_cast<const Fragile&>(other)) {}
  Fragile& operator=(const Fragile&) = default;
  ~Fragile() { --*live_; }
  bool operator==(const Fragile& other) const { return value == other.value; }

  int value;
  int* countdown_;
  long* live_;
};
static_assert(!std::is_nothrow_move_constructible_v<Fragile>);

using FragileMap = hashing::FlatHashMap<int, Fragile>;

struct FragileInsert {
  const char* name;
  std::function<void(FragileMap& map, int key, const Fragile& value)> run;
  int copies_before;  // copies the form makes before the table constructs its element (a braced pair's)
};
void PrintTo(const FragileInsert& c, std::ostream* os) { *os << c.name; }

class ThrowingElement : public ::testing::TestWithParam<FragileInsert> {};

// The insertion whose element construction throws leaves no element under its key and every other element in
// place, whether the table was empty, small or many groups wide.
TEST_P(ThrowingElement, ElementWhoseConstructionThrowsIsNotPresent) {
  for (int held : {0, 3, 7, 14, 28, 100}) {
    int countdown = 0;
    long live = 0;
    {
      FragileMap map;
      map.reserve(static_cast<std::size_t>(held) + 1);  // no growth copies elements before the insertion's own
      for (int key = 0; key < held; ++key) map.emplace(key, Fragile(key, &countdown, &live));
      const Fragile value(-1, &countdown, &live);
      countdown = 1 + GetParam().copies_before;  // the table's construction of its element throws
      EXPECT_THROW(GetParam().run(map, 500, value), std::runtime_error) << held << " held";
      EXPECT_FALSE(map.contains(500));
      EXPECT_EQ(map.size(), static_cast<std::size_t>(held));
      std::size_t walked = 0;
      for (const auto& [key, element] : map) {
        ++walked;
        EXPECT_EQ(key, element.value);
      }
      EXPECT_EQ(walked, static_cast<std::size_t>(held));
      countdown = 0;
      GetParam().run(map, 500, value);  // the same insertion, once allowed, succeeds
      EXPECT_EQ(map.at(500).value, -1);
      EXPECT_EQ(live, static_cast<long>(held) + 2);  // the table's elements, the inserted copy and `value`
    }
    EXPECT_EQ(live, 0) << held << " held: an element was destroyed twice or never";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ThrowingElement,
    ::testing::Values(
        FragileInsert{"Insert", [](FragileMap& m, int k, const Fragile& v) { m.insert({k, v}); }, 1},
        FragileInsert{"Emplace", [](FragileMap& m, int k, const Fragile& v) { m.emplace(k, v); }, 0},
        FragileInsert{"TryEmplace", [](FragileMap& m, int k, const Fragile& v) { m.try_emplace(k, v); }, 0},
        FragileInsert{"InsertOrAssign", [](FragileMap& m, int k, const Fragile& v) { m.insert_or_assign(k, v); }, 0},
        FragileInsert{"LazyEmplace",
                      [](FragileMap& m, int k, const Fragile& v) {
                        m.lazy_emplace(k, [&](const FragileMap::constructor& construct) { construct(k, v); });
                      },
                      0}),
    [](const ::testing::TestParamInfo<FragileInsert>& info) { return std::string(info.param.name); });

// A growth or a copy of elements that can only be copied, with the kth copy refused, for every k: the table (or
// the source of the copy) keeps every element, and every copy made is destroyed.
TEST(ThrowingElementSweep, GrowthAndCopyKeepEveryElementWhenACopyThrows) {
  constexpr int kHeld = 28;  // fills capacity 31 to its growth limit: the next insertion grows the table
  for (const bool copy_table : {false, true}) {
    for (int k = 1; k <= kHeld + 1; ++k) {
      int countdown = 0;
      long live = 0;
      {
        FragileMap map;
        for (int key = 0; key < kHeld; ++key) map.emplace(key, Fragile(key, &countdown, &live));
        ASSERT_EQ(map.capacity(), 31u);
        const long live_before = live;
        countdown = k;
        bool threw = false;
        try {
          if (copy_table) {
            const FragileMap copy(map);
            ASSERT_EQ(copy.size(), map.size());
          } else {
            map.emplace(kHeld, Fragile(kHeld, &countdown, &live));
          }
        } catch (const std::runtime_error&) {
          threw = true;
        }
        countdown = 0;
        if (threw) {
          EXPECT_EQ(live, live_before) << "copy " << k << ": the copies made before the throw were kept";
          // Copies 1..kHeld are the growth's; copy kHeld+1 is the new element's, made once the table has grown.
          if (k <= kHeld) {
            EXPECT_EQ(map.capacity(), 31u) << "copy " << k;
          }
          EXPECT_EQ(map.size(), static_cast<std::size_t>(kHeld));
        }
        for (int key = 0; key < kHeld; ++key) ASSERT_EQ(map.at(key).value, key) << "copy " << k;
      }
      EXPECT_EQ(live, 0) << "copy " << k;
    }
  }
}

// The lazy insertion's callback that constructs nothing inserts nothing.
TEST(LazyEmplace, CallbackThatConstructsNothingInsertsNothing) {
  hashing::FlatHashMap<int, int> map;
  map.emplace(1, 1);
  map.lazy_emplace(2, [](const auto&) {});
  EXPECT_FALSE(map.contains(2));
  EXPECT_EQ(map.size(), 1u);
  map.lazy_emplace(2, [](const auto& construct) { construct(2, 20); });
  EXPECT_EQ(map.at(2), 20);
}

}  // namespace
