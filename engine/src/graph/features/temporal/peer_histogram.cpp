/*
 * Hands out one shared slot per pattern key and lets threads publish a finished count vector into
 * it, from which later readers take a shared, immutable copy of the pointer. Store and slot each
 * have their own mutex. Summing bytes takes the store's lock first and a slot's inside it; the
 * slot methods never reach back to the store, so that order cannot invert.
 */
#include "graph/features/temporal/peer_histogram.hpp"

#include <algorithm>

#include "graph/features/temporal/temporal_caches.hpp"

namespace tessel::graph::features::temporal {

std::shared_ptr<const std::vector<std::uint32_t>> PeerHistogramSlot::histogram() const {
  const std::lock_guard lock(mutex_);
  return histogram_;
}

std::shared_ptr<const std::vector<std::uint32_t>> PeerHistogramSlot::install(std::vector<std::uint32_t> counts) {
  auto built = std::make_shared<const std::vector<std::uint32_t>>(std::move(counts));
  const std::lock_guard lock(mutex_);
  // `built` is declared ahead of the lock, so a vector that lost the race is freed after the mutex
  // is released.
  if (!histogram_) histogram_ = std::move(built);
  return histogram_;
}

std::uint64_t PeerHistogramSlot::bytes() const {
  const std::lock_guard lock(mutex_);
  return histogram_ ? 4 * static_cast<std::uint64_t>(histogram_->size()) : 0;
}

std::shared_ptr<PeerHistogramSlot> PeerHistogramStore::slot(const PeerHistogramKey& key) {
  const std::lock_guard lock(mutex_);
  for (const auto& [held, slot] : entries_)
    if (held == key) return slot;
  // A dropped pattern that is asked for again starts over in a fresh slot with no time spent.
  if (entries_.size() >= kSlots) entries_.erase(entries_.begin());
  entries_.emplace_back(key, std::make_shared<PeerHistogramSlot>());
  return entries_.back().second;
}

std::uint64_t PeerHistogramStore::bytes() const {
  const std::lock_guard lock(mutex_);
  std::uint64_t total = 0;
  for (const auto& entry : entries_) total += entry.second->bytes();
  return total;
}

std::vector<PeerHistogramKey> PeerHistogramStore::keys() const {
  const std::lock_guard lock(mutex_);
  std::vector<PeerHistogramKey> out;
  for (const auto& entry : entries_) out.push_back(entry.first);
  return out;
}

std::uint64_t peer_histogram_threshold_ns(std::uint64_t relationships) {
  constexpr std::uint64_t kFloor = 50'000;
  // Saturates instead of wrapping. 10,000 relationships scale to 40,000 and the floor of 50,000
  // wins; 1,000,000 give 4,000,000.
  const std::uint64_t scaled = relationships > UINT64_MAX / 4 ? UINT64_MAX : 4 * relationships;
  return unsigned_environment_setting(kPeerHistogramBuildAfterVariable, std::max(kFloor, scaled));
}

}  // namespace tessel::graph::features::temporal
