/*
 * Holds the changed slots of an index until a refresh collects them. mark_dirty adds to a set, and
 * take empties that set and raises the covered count under one lock, so a batch holds both the
 * edits and the new range. An optional second set accumulates what successive takes hand out.
 * Where both mutexes are needed, the dirty one is locked first.
 */
#include "graph/embeddings/slot_change_tracker.hpp"

#include <algorithm>

namespace tessel::graph::embeddings {

SlotChangeTracker::SlotChangeTracker(std::uint32_t covered, std::uint64_t auto_refresh_limit)
    : auto_refresh_limit_(auto_refresh_limit), covered_(covered) {}

SlotChangeTracker::SlotChangeTracker(const SlotChangeTracker& other) { *this = other; }

SlotChangeTracker& SlotChangeTracker::operator=(const SlotChangeTracker& other) {
  if (this == &other) return *this;
  // Lock order: dirty before delta, the source's before ours.
  std::scoped_lock lock(other.dirty_mutex_, dirty_mutex_);
  std::scoped_lock delta_lock(other.delta_mutex_, delta_mutex_);
  dirty_ = other.dirty_;
  delta_ = other.delta_;
  dirty_count_.store(other.dirty_count_.load());
  covered_.store(other.covered_.load());
  auto_refresh_limit_ = other.auto_refresh_limit_;
  return *this;
}

void SlotChangeTracker::mark_dirty(std::uint32_t slot) {
  // A slot at or past the covered count is dropped here because take hands it out as part of the
  // new range.
  if (slot >= covered()) return;
  std::lock_guard lock(dirty_mutex_);
  dirty_.insert(slot);
  dirty_count_.store(dirty_.size(), std::memory_order_release);
}

// With covered 100, dirty {3, 40} and bound 103, the batch carries {3, 40} and the range 100 to
// 103; an enabled delta set gains 3, 40, 100, 101 and 102.
std::optional<ChangedSlotBatch> SlotChangeTracker::take(std::uint32_t bound) {
  std::lock_guard lock(dirty_mutex_);
  const std::uint32_t old_covered = covered();
  if (dirty_.empty() && bound <= old_covered) return std::nullopt;
  ChangedSlotBatch batch;
  batch.dirty = std::move(dirty_);
  dirty_.clear();
  dirty_count_.store(0, std::memory_order_release);
  batch.old_covered = old_covered;
  // A bound below the covered count gives an empty range instead of moving the count back.
  batch.new_covered = std::max(bound, old_covered);
  covered_.store(batch.new_covered, std::memory_order_release);
  std::lock_guard delta_lock(delta_mutex_);
  if (delta_) {
    delta_->insert(batch.dirty.begin(), batch.dirty.end());
    for (std::uint32_t s = batch.old_covered; s < batch.new_covered; ++s) delta_->insert(s);
  }
  return batch;
}

TrackerSnapshot SlotChangeTracker::snapshot() const {
  TrackerSnapshot saved;
  {
    std::lock_guard lock(dirty_mutex_);
    saved.dirty.assign(dirty_.begin(), dirty_.end());
  }
  std::sort(saved.dirty.begin(), saved.dirty.end());
  saved.auto_refresh_limit = auto_refresh_limit_;
  saved.covered = covered();
  return saved;
}

SlotChangeTracker SlotChangeTracker::from_snapshot(const TrackerSnapshot& saved) {
  // The covered count must be in place before the loop, since mark_dirty ignores slots that are
  // not below it.
  SlotChangeTracker tracker(saved.covered, saved.auto_refresh_limit);
  for (std::uint32_t slot : saved.dirty) tracker.mark_dirty(slot);
  return tracker;
}

std::uint64_t SlotChangeTracker::pending_count(std::uint64_t bound) const {
  const std::uint64_t covered_now = covered();
  // The comparison guards an unsigned subtraction that would wrap when bound is the smaller.
  return dirty_count() + (bound > covered_now ? bound - covered_now : 0);
}

void SlotChangeTracker::reset() { reset_covering(0); }

void SlotChangeTracker::reset_covering(std::uint32_t covered) {
  std::lock_guard lock(dirty_mutex_);
  dirty_.clear();
  dirty_count_.store(0, std::memory_order_release);
  covered_.store(covered, std::memory_order_release);
  std::lock_guard delta_lock(delta_mutex_);
  delta_.reset();
}

void SlotChangeTracker::enable_delta() {
  std::lock_guard lock(delta_mutex_);
  // Enabling twice keeps what was already gathered.
  if (!delta_) delta_.emplace();
}

std::optional<std::vector<std::uint32_t>> SlotChangeTracker::delta_slots() const {
  std::lock_guard lock(delta_mutex_);
  // No value means gathering is off; an empty list means it is on but nothing was taken yet.
  if (!delta_) return std::nullopt;
  std::vector<std::uint32_t> slots(delta_->begin(), delta_->end());
  std::sort(slots.begin(), slots.end());
  return slots;
}

}  // namespace tessel::graph::embeddings
