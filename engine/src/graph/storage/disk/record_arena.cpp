#include "graph/storage/disk/record_arena.hpp"

#include <malloc.h>

#include <atomic>
#include <limits>
#include <utility>

#include "graph/storage/growth/storage_growth_meter.hpp"
#include "graph/storage/scan/record_read_guard_state.hpp"

namespace tessel::graph::storage::disk {

namespace {

// Freed records are many small blocks whose pages the allocator keeps for its next requests: a drop that
// frees much at once (a lookup's reads placed a whole type's records, then let them go) would leave the
// process holding those pages while the write's ceiling counts them off as freed. Once this much has been
// freed since the last time, the free pages go back to the system; the walk of the free lists costs far
// less than freeing as many records did.
constexpr std::uint64_t kReturnFreedPagesAfter = std::uint64_t{32} << 20;
std::atomic<std::uint64_t> freed_since_return{0};

void return_freed_pages(std::uint64_t freed) noexcept {
  if (freed == 0) return;
  if (freed_since_return.fetch_add(freed, std::memory_order_relaxed) + freed < kReturnFreedPagesAfter) return;
  freed_since_return.store(0, std::memory_order_relaxed);
  (void)::malloc_trim(0);
}

}  // namespace

std::uint64_t RecordArena::enter() {
  std::lock_guard lock(lock_);
  const std::uint64_t epoch = next_epoch_++;
  epochs_.insert(epoch);
  readers_.fetch_add(1, std::memory_order_release);
  return epoch;
}

void RecordArena::leave(std::uint64_t epoch) {
  std::vector<Drop> freed;
  {
    std::lock_guard lock(lock_);
    if (epochs_.erase(epoch) == 0) return;
    readers_.fetch_sub(1, std::memory_order_release);
    take_free(freed);
  }
  // The records are freed outside the lock: other readers register meanwhile.
  free_drops(freed);
}

void RecordArena::drop(Dropped dropped, std::size_t records, std::size_t owner_bytes) {
  if (dropped.empty()) return;
  std::vector<Drop> freed;
  {
    // The tag is taken after the records left their table (the caller took them out before this call), and
    // under the lock every registration takes: a reader registered later cannot find them.
    std::lock_guard lock(lock_);
    drops_.push_back(Drop{next_epoch_++, records, owner_bytes, std::move(dropped)});
    dropped_records_.fetch_add(records, std::memory_order_release);
    take_free(freed);
  }
  free_drops(freed);
}

void RecordArena::free_drops(std::vector<Drop>& drops) noexcept {
  // An owner another table still shares (a copy made before the drop) stays in memory: only the last
  // holder's release returns its room.
  std::uint64_t bytes = 0;
  for (Drop& drop : drops) {
    for (std::shared_ptr<void>& owner : drop.owners) {
      if (owner.use_count() == 1) bytes += drop.owner_bytes;
      owner.reset();
    }
  }
  drops.clear();
  StorageGrowthMeter::note_freed(bytes);
  return_freed_pages(bytes);
}

void RecordArena::note_held(std::size_t records) noexcept {
  std::size_t most = most_held_.load(std::memory_order_relaxed);
  while (records > most && !most_held_.compare_exchange_weak(most, records, std::memory_order_relaxed)) {
  }
}

void RecordArena::take_free(std::vector<Drop>& out) {
  // A reader registered before a drop has a smaller epoch than its tag; readers registered since have
  // larger ones, and cannot hold what the drop took.
  const std::uint64_t oldest = epochs_.empty() ? std::numeric_limits<std::uint64_t>::max() : *epochs_.begin();
  while (!drops_.empty() && drops_.front().tag < oldest) {
    dropped_records_.fetch_sub(drops_.front().records, std::memory_order_release);
    out.push_back(std::move(drops_.front()));
    drops_.pop_front();
  }
}

RecordReadGuard::RecordReadGuard(std::shared_ptr<RecordArena> arena)
    : arena_(std::move(arena)), epoch_(arena_ ? arena_->enter() : 0) {}

void RecordReadGuard::register_anew() {
  if (!arena_->holds_dropped()) return;
  const std::uint64_t old = epoch_;
  epoch_ = arena_->enter();
  arena_->leave(old);
}

void RecordReadGuard::leave() noexcept {
  arena_->leave(epoch_);
  arena_.reset();
}

}  // namespace tessel::graph::storage::disk
