#include "graph/languages/cypher/executor/validity_resolution_cache.hpp"

namespace tessel::graph::languages::cypher::executor {

std::optional<ValidityResolutionCache::Kept> ValidityResolutionCache::find(const ValidityResolutionKey& key) const {
  const std::size_t filled = filled_.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < filled; ++i)
    if (slots_[i].key == key) return Kept{slots_[i].resolution, i};
  return std::nullopt;
}

std::optional<std::size_t> ValidityResolutionCache::store(const ValidityResolutionKey& key,
                                                          const ValidityResolution& resolution) {
  const std::lock_guard lock(fill_);
  const std::size_t filled = filled_.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < filled; ++i)
    if (slots_[i].key == key) return i;
  if (filled == kSlots) return std::nullopt;
  slots_[filled].key = key;
  slots_[filled].resolution = resolution;
  filled_.store(filled + 1, std::memory_order_release);
  return filled;
}

bool ValidityResolutionCache::bound_known_to_exist(std::size_t slot, End end) const {
  return remember_existence && slots_[slot].exists[static_cast<std::size_t>(end)].load(std::memory_order_relaxed);
}

void ValidityResolutionCache::remember_bound_exists(std::size_t slot, End end) {
  if (remember_existence) slots_[slot].exists[static_cast<std::size_t>(end)].store(true, std::memory_order_relaxed);
}

}  // namespace tessel::graph::languages::cypher::executor
