#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Per-node answers of one-hop counting. Counting a bound node's matches of a pattern such as
// (f)<-[:CALLS]-(:Function) node by node is cheap for one row and dear for a million; once a pattern has spent
// a threshold of time counting node by node, one pass over the graph records every node's count and later
// rows read theirs. The histogram is derived data of the graph at one change counter: it lives in the
// temporal caches and goes with them.
namespace tessel::graph::features::temporal {

// The pattern a histogram answers, seen from the bound node: the peer's label choice (its type, or its
// alternative labels) and its further labels, each sorted, the one relationship type and the walk's
// direction.
struct PeerHistogramKey {
  std::vector<std::string> primary;
  std::vector<std::string> further;
  std::uint64_t relationship_type = 0;
  std::uint8_t direction = 0;

  friend bool operator==(const PeerHistogramKey&, const PeerHistogramKey&) = default;
};

// One pattern's counting time so far and, once built, its histogram: one count per node index.
class PeerHistogramSlot {
 public:
  std::uint64_t spent_ns() const noexcept { return spent_ns_.load(std::memory_order_relaxed); }
  void add_spent_ns(std::uint64_t ns) noexcept { spent_ns_.fetch_add(ns, std::memory_order_relaxed); }

  // None until built.
  std::shared_ptr<const std::vector<std::uint32_t>> histogram() const;
  // Keeps a built histogram; when another thread kept one first, that one stays and is answered.
  std::shared_ptr<const std::vector<std::uint32_t>> install(std::vector<std::uint32_t> counts);
  // 4 bytes per count once built, else 0.
  std::uint64_t bytes() const;

 private:
  std::atomic<std::uint64_t> spent_ns_{0};
  mutable std::mutex mutex_;
  std::shared_ptr<const std::vector<std::uint32_t>> histogram_;
};

// At most kSlots patterns, oldest first; a new pattern beyond that drops the oldest (a statement that holds
// its slot keeps using it).
class PeerHistogramStore {
 public:
  static constexpr std::size_t kSlots = 6;

  std::shared_ptr<PeerHistogramSlot> slot(const PeerHistogramKey& key);
  std::uint64_t bytes() const;
  std::vector<PeerHistogramKey> keys() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<PeerHistogramKey, std::shared_ptr<PeerHistogramSlot>>> entries_;
};

inline constexpr std::string_view kPeerHistogramBuildAfterVariable = "TESSEL_PEER_HIST_BUILD_AFTER_NS";
// A histogram of more node indexes than this (4 bytes each, 32 MiB) is not built.
inline constexpr std::uint64_t kPeerHistogramMaxNodes = 8'388'608;

// The counting time after which a pattern's histogram is built: the setting when it is given, else 4 ns per
// relationship of the graph and at least 50 us.
std::uint64_t peer_histogram_threshold_ns(std::uint64_t relationships);

}  // namespace tessel::graph::features::temporal
