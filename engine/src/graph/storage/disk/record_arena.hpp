#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace tessel::graph::storage::disk {

// Who may still hold a reference into a disk graph's records, and the records dropped from its tables that
// such a reader may still be reading. A reader registers (`enter`) before it reads a record and leaves when
// it holds no reference any more; each registration takes the next epoch. A drop takes the records out of
// the table first and is then tagged with the next epoch too, so every reader registered before the drop
// has a smaller epoch and every later one a larger epoch, and a later reader can no longer find the
// records. The dropped records are freed once no registered reader's epoch is below the drop's tag.
//
// Shared by a graph and the copies made from it for writers: a write statement's guard then covers the
// copy it writes, and a drop waits for the readers of every copy (a copy's records may be the same chunks).
class RecordArena {
 public:
  // What a drop took out of a table: the owners of its records, of any type.
  using Dropped = std::vector<std::shared_ptr<void>>;

  // Registers a reader and answers its epoch.
  std::uint64_t enter();
  // Ends the reader of `epoch`, then frees what no reader left can hold.
  void leave(std::uint64_t epoch);

  // True while any reader is registered.
  bool any_reader() const noexcept { return readers_.load(std::memory_order_acquire) > 0; }

  // Holds `dropped` (`records` records' room, `owner_bytes` bytes for each owner) until every reader
  // registered before now has left. An owner freed when no other table holds it any more is counted as
  // freed on the freeing thread (`StorageGrowthMeter::note_freed`).
  void drop(Dropped dropped, std::size_t records, std::size_t owner_bytes = 0);

  // A read made with no reader registered: nothing tells when it lets go of its reference, so from then
  // on nothing this arena covers is dropped (`may_drop`). A fault of the caller, counted so that tests
  // can see it.
  void note_unguarded_read() noexcept { unguarded_reads_.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t unguarded_reads() const noexcept { return unguarded_reads_.load(std::memory_order_relaxed); }
  bool may_drop() const noexcept { return unguarded_reads() == 0; }

  // The room of the dropped records not freed yet, in records.
  std::size_t held_dropped_records() const noexcept { return dropped_records_.load(std::memory_order_acquire); }
  // Whether any dropped record waits to be freed: a reader that registers anew only then frees anything.
  bool holds_dropped() const noexcept { return held_dropped_records() != 0; }

  // The most records the graphs of this arena held made by reads, dropped ones not freed yet included, as
  // `note_held` was told at each drop (the figure a record budget bounds); `reset_most_held` starts anew.
  void note_held(std::size_t records) noexcept;
  std::size_t most_held() const noexcept { return most_held_.load(std::memory_order_relaxed); }
  void reset_most_held() noexcept { most_held_.store(0, std::memory_order_relaxed); }

 private:
  struct Drop {
    std::uint64_t tag;
    std::size_t records;
    std::size_t owner_bytes;
    Dropped owners;
  };

  // Under `lock_`: moves out every drop that no registered reader can hold.
  void take_free(std::vector<Drop>& out);
  // Outside the lock: frees what `take_free` moved out.
  static void free_drops(std::vector<Drop>& drops) noexcept;

  mutable std::mutex lock_;
  std::set<std::uint64_t> epochs_;
  std::uint64_t next_epoch_ = 1;
  // Tags grow from front to back.
  std::deque<Drop> drops_;
  // Written under `lock_`; read without it by `holds_dropped`.
  std::atomic<std::size_t> dropped_records_{0};
  std::atomic<std::size_t> most_held_{0};
  std::atomic<std::size_t> readers_{0};
  std::atomic<std::uint64_t> unguarded_reads_{0};
};

}  // namespace tessel::graph::storage::disk
