/*
 * Lookups scan the filled slots without taking the lock, while stores take turns under it and
 * append one slot each.
 */
#include "graph/languages/cypher/executor/validity_resolution_cache.hpp"

namespace tessel::graph::languages::cypher::executor {

std::optional<ValidityResolution> ValidityResolutionCache::find(const ValidityResolutionKey& key) const {
  const std::size_t filled = filled_.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < filled; ++i)
    if ((*slots_)[i].key == key) return (*slots_)[i].resolution;
  // A miss, distinct from a kept resolution that is itself empty.
  return std::nullopt;
}

void ValidityResolutionCache::store(const ValidityResolutionKey& key, const ValidityResolution& resolution) {
  const std::lock_guard lock(fill_);
  const std::size_t filled = filled_.load(std::memory_order_relaxed);
  // Two threads can miss the same key in find(); the later store stops here.
  for (std::size_t i = 0; i < filled; ++i)
    if ((*slots_)[i].key == key) return;
  if (filled == kSlots) return;
  if (!slots_) slots_ = std::make_unique<std::array<Slot, kSlots>>();
  (*slots_)[filled] = Slot{key, resolution};
  // Raised only after the slot is written, or a lock-free reader could see it half filled.
  filled_.store(filled + 1, std::memory_order_release);
}

}  // namespace tessel::graph::languages::cypher::executor
