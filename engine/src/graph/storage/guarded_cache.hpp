#pragma once

#include "hashing/flat_hash.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace tessel::graph::storage {

// A cache of values derived from a shared graph, read on many threads at once.
//
// Protocol: look up under the read lock; on a miss the caller builds without holding any lock; the insert
// takes the write lock and keeps the entry another thread stored meanwhile, handing that one back instead.
// A failure while the write lock is held marks the cache failed: from then on lookups miss, built values are
// handed out unstored and clearing leaves the cache alone. Caches are emptied, never patched, and a copy of a
// graph starts with an empty one (copying a cache gives an empty cache).
template <typename Key, typename Entry, typename Hash = typename hashing::FlatHashMap<Key, Entry>::hasher>
class GuardedCache {
 public:
  GuardedCache() = default;
  GuardedCache(const GuardedCache&) : GuardedCache() {}
  GuardedCache& operator=(const GuardedCache&) {
    clear();
    return *this;
  }

  std::shared_ptr<const Entry> lookup(const Key& key) const {
    std::shared_lock lock(mutex_);
    if (failed_) return nullptr;
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second;
  }

  // Stores `built` unless the key is already present; answers the entry now stored (or `built` when the
  // cache is failed).
  std::shared_ptr<const Entry> insert(const Key& key, std::shared_ptr<const Entry> built) {
    std::unique_lock lock(mutex_);
    if (failed_) return built;
    try {
      auto [it, inserted] = map_.try_emplace(key, built);
      holds_.store(true, std::memory_order_release);
      return it->second;
    } catch (...) {
      failed_ = true;
      throw;
    }
  }

  // Stores `built` in place of a present entry that `still_good` turns down; answers the entry now stored
  // (`built` when the cache is failed). For entries that can go stale without the cache being emptied.
  template <typename StillGood>
  std::shared_ptr<const Entry> insert_or_replace(const Key& key, std::shared_ptr<const Entry> built,
                                                 StillGood still_good) {
    std::unique_lock lock(mutex_);
    if (failed_) return built;
    try {
      auto [it, inserted] = map_.try_emplace(key, built);
      holds_.store(true, std::memory_order_release);
      if (!inserted && !still_good(*it->second)) it->second = std::move(built);
      return it->second;
    } catch (...) {
      failed_ = true;
      throw;
    }
  }

  // Releases every stored entry and keeps the map's capacity. Clearing an empty cache takes no lock: a writer
  // clears after every change it makes (an edge added), mostly with nothing stored since the last one.
  void clear() {
    if (!holds_.load(std::memory_order_acquire)) return;
    std::unique_lock lock(mutex_);
    if (failed_) return;
    map_.erase(map_.begin(), map_.end());
    holds_.store(false, std::memory_order_release);
  }

  bool failed() const {
    std::shared_lock lock(mutex_);
    return failed_;
  }
  std::size_t size() const {
    std::shared_lock lock(mutex_);
    return map_.size();
  }

 private:
  mutable std::shared_mutex mutex_;
  hashing::FlatHashMap<Key, std::shared_ptr<const Entry>, Hash> map_;
  bool failed_ = false;
  // Whether an entry may be stored; written under the lock. False leaves nothing for `clear` to release.
  std::atomic<bool> holds_{false};
};

}  // namespace tessel::graph::storage
