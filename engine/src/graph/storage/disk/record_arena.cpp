#include "graph/storage/disk/record_arena.hpp"

#include <limits>
#include <utility>

#include "graph/storage/mapped/storage_growth_meter.hpp"

namespace tessel::graph::storage::disk {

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
  mapped::StorageGrowthMeter::note_freed(bytes);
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

}  // namespace tessel::graph::storage::disk
