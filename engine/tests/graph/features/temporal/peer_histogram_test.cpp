#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/features/temporal/peer_histogram.hpp"
#include "graph/features/temporal/temporal_caches.hpp"

namespace tessel::graph::features::temporal {
namespace {

PeerHistogramKey key_of(std::uint64_t type) { return PeerHistogramKey{{"Function"}, {}, type, 0}; }

TEST(PeerHistogramStore, ASeventhPatternDropsTheOldestSlot) {
  PeerHistogramStore store;
  std::vector<std::shared_ptr<PeerHistogramSlot>> slots;
  for (std::uint64_t type = 1; type <= PeerHistogramStore::kSlots; ++type) slots.push_back(store.slot(key_of(type)));
  // A key already held answers its own slot, and does not count as new.
  EXPECT_EQ(store.slot(key_of(2)), slots[1]);
  store.slot(key_of(7));
  std::vector<std::uint64_t> held;
  for (const PeerHistogramKey& key : store.keys()) held.push_back(key.relationship_type);
  EXPECT_EQ(held, (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7}));
  // The dropped pattern starts again from nothing; a statement holding the old slot keeps it.
  slots[0]->add_spent_ns(10);
  EXPECT_NE(store.slot(key_of(1)), slots[0]);
  EXPECT_EQ(slots[0]->spent_ns(), 10u);
}

TEST(PeerHistogramStore, CountsFourBytesPerNodeOfEachBuiltHistogram) {
  PeerHistogramStore store;
  const auto built = store.slot(key_of(1));
  store.slot(key_of(2));  // never built
  EXPECT_EQ(store.bytes(), 0u);
  const auto first = built->install(std::vector<std::uint32_t>(10, 1));
  // A second build of the same slot keeps the first.
  EXPECT_EQ(built->install(std::vector<std::uint32_t>(3, 2)), first);
  EXPECT_EQ(store.bytes(), 40u);
}

// The default threshold: 4 ns per relationship, at least 50 us; the setting when it is a valid number.
struct ThresholdCase {
  const char* name;
  const char* text;  // the environment value, or none
  std::uint64_t relationships;
  std::uint64_t threshold;
};
void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

class PeerHistogramThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(PeerHistogramThreshold, FollowsTheGraphsSizeUnlessSet) {
  const ThresholdCase& c = GetParam();
  const char* held = ::getenv(kPeerHistogramBuildAfterVariable.data());
  const std::optional<std::string> saved = held ? std::optional<std::string>(held) : std::nullopt;
  if (c.text == nullptr) ::unsetenv(kPeerHistogramBuildAfterVariable.data());
  else ::setenv(kPeerHistogramBuildAfterVariable.data(), c.text, 1);
  EXPECT_EQ(peer_histogram_threshold_ns(c.relationships), c.threshold);
  // A threshold fixed on the caches wins over the environment.
  TemporalCaches caches;
  caches.set_peer_histogram_build_after_ns(3);
  EXPECT_EQ(caches.peer_histogram_build_after_ns(c.relationships), 3u);
  if (saved) ::setenv(kPeerHistogramBuildAfterVariable.data(), saved->c_str(), 1);
  else ::unsetenv(kPeerHistogramBuildAfterVariable.data());
}

INSTANTIATE_TEST_SUITE_P(Cases, PeerHistogramThreshold,
                         ::testing::Values(ThresholdCase{"SmallGraphGetsTheFloor", nullptr, 100, 50'000},
                                           ThresholdCase{"LargerGraphScales", nullptr, 20'000, 80'000},
                                           ThresholdCase{"SetToZero", "0", 20'000, 0},
                                           ThresholdCase{"SetWithAPlus", "+7", 20'000, 7},
                                           ThresholdCase{"MalformedGivesTheDefault", "12ab", 20'000, 80'000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Histograms count towards the cap beside the endpoint indexes: they go only with a clearing, which replaces
// the store (a holder of the old one keeps it).
TEST(PeerHistogramStore, IsReplacedWhenTheStampMovesAndHoldsRoomUnderTheCap) {
  TemporalCaches caches;
  const auto store = caches.peer_histograms(1);
  EXPECT_EQ(caches.peer_histograms(1), store);
  store->slot(key_of(1))->install(std::vector<std::uint32_t>(25, 0));
  EXPECT_TRUE(caches.admit_peer_histogram(1, 100, 200));
  EXPECT_FALSE(caches.admit_peer_histogram(1, 101, 200));
  const auto later = caches.peer_histograms(2);
  EXPECT_NE(later, store);
  EXPECT_EQ(later->bytes(), 0u);
  EXPECT_EQ(store->bytes(), 100u);
  EXPECT_TRUE(caches.admit_peer_histogram(2, 200, 200));
}

}  // namespace
}  // namespace tessel::graph::features::temporal
