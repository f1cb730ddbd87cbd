#pragma once

#include "hashing/flat_hash.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace tessel::graph::embeddings {

// The slots handed out by one SlotChangeTracker::take: the changed covered slots, then every slot from the old
// covered count up to the new one (exclusive).
struct ChangedSlotBatch {
  hashing::FlatHashSet<std::uint32_t> dirty;
  std::uint32_t old_covered = 0;
  std::uint32_t new_covered = 0;
};

// What a saved index keeps of its tracker; `dirty` ascending.
struct TrackerSnapshot {
  std::uint64_t auto_refresh_limit = 1000;
  std::uint32_t covered = 0;
  std::vector<std::uint32_t> dirty;
};

// Records which slots of an index changed since it was built, so that writes never touch the index and the
// index catches up in one batch. Slots at or above `covered` are new and found by counting, never marked.
// Invariant: every member of the dirty set is below `covered`.
class SlotChangeTracker {
 public:
  static constexpr std::uint64_t kDefaultAutoRefreshLimit = 1000;

  SlotChangeTracker() = default;
  SlotChangeTracker(std::uint32_t covered, std::uint64_t auto_refresh_limit);
  SlotChangeTracker(const SlotChangeTracker& other);
  SlotChangeTracker& operator=(const SlotChangeTracker& other);

  void mark_dirty(std::uint32_t slot);
  std::optional<ChangedSlotBatch> take(std::uint32_t bound);
  TrackerSnapshot snapshot() const;
  static SlotChangeTracker from_snapshot(const TrackerSnapshot& saved);

  // dirty_count + max(0, bound - covered), read without the lock (may be one write behind).
  std::uint64_t pending_count(std::uint64_t bound) const;

  std::uint64_t dirty_count() const { return dirty_count_.load(std::memory_order_acquire); }
  std::uint32_t covered() const { return covered_.load(std::memory_order_acquire); }
  std::uint64_t auto_refresh_limit() const { return auto_refresh_limit_; }
  void set_auto_refresh_limit(std::uint64_t limit) { auto_refresh_limit_ = limit; }

  // Empty again (no dirty slots, covered 0, no delta set), keeping the auto-refresh limit.
  void reset();
  // Empty with every slot below `covered` reflected, keeping the auto-refresh limit.
  void reset_covering(std::uint32_t covered);

  // While enabled, the delta set gathers every slot that take hands out.
  void enable_delta();
  std::optional<std::vector<std::uint32_t>> delta_slots() const;

 private:
  std::atomic<std::uint64_t> dirty_count_{0};
  std::uint64_t auto_refresh_limit_ = kDefaultAutoRefreshLimit;
  mutable std::mutex dirty_mutex_;
  hashing::FlatHashSet<std::uint32_t> dirty_;
  mutable std::mutex delta_mutex_;
  std::optional<hashing::FlatHashSet<std::uint32_t>> delta_;
  std::atomic<std::uint32_t> covered_{0};
};

}  // namespace tessel::graph::embeddings
