#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "graph/storage/growth/storage_growth_meter.hpp"

namespace tessel::graph::storage {

// Records by index, held in fixed-size chunks that copies share: copying the table copies one pointer per
// chunk, and the first write to a chunk another copy also holds copies that chunk alone. A graph shared
// between holders is copied before a write; this keeps that copy, and a write statement's undo copy, from
// costing a copy of every record. A chunk held by this table alone is written in place; a made record of a
// shared chunk is never written, so readers of the other copies see it unchanged.
//
// A table may also start with its records unmade (`unbuilt`): a record is then made on first use by the
// caller's builder, `build(index, record)`, which fills a default record from wherever the caller keeps it.
// A read makes its record alone, not the chunk around it (a chunk is only the room its records need), so
// a table read in a few places holds only the records read; a made record stays for the table's life. Every
// read and write names the builder, as the record it makes comes from the caller's state at that moment: a
// caller that changes that state for an index first touches the index's record (a read or `mut`), so the
// record is made from the state before. All tables sharing a chunk therefore agree on the state every
// unmade record of it would be made from, and any of them may make it in the shared chunk.
//
// For the same reason a chunk whose records were only made by reads can be dropped and made again later
// from the same state (`drop_oldest`); a chunk a write reached (`mut`, a growth) holds what only the write
// knows and is never dropped. A drop hands the chunks to the caller, who frees them once no reader can
// hold a reference into them.
//
// Reads may run on many threads at once, writes (`mut`, `resize`, assignment) need the table alone; another
// table sharing a chunk may be read meanwhile. What enforces this:
// - `ready_[c]` publishes chunk c (release) and readers take it (acquire) without a lock; a chunk is put in
//   place under the lock of its stripe, and `chunks_[c]` is written by a reader only while `ready_[c]` is
//   null, so a copy that reads `chunks_[c]` only after seeing `ready_[c]` set never races.
// - a record of a published chunk is made under the chunk's own lock (shared by every table holding the
//   chunk) and published through its bit in `made` (release); a reader that sees the bit reads the record
//   without a lock. A made record is never written again while the chunk is shared: a write copies a shared
//   chunk first, and the copy takes the same lock, so it never reads a record half made.
template <class T, std::size_t ChunkSize = 4096>
class SharedChunks {
  static constexpr std::size_t kWords = (ChunkSize + 63) / 64;

  // The records sit in the chunk itself, so a read follows one pointer from the table to its record.
  struct Chunk {
    Chunk() = default;
    // A copy of the records made so far (the others stay unmade in the copy too).
    Chunk(const Chunk& other) : written(true) {
      std::lock_guard lock(other.lock);
      for (std::size_t word = 0; word < kWords; ++word) {
        std::uint64_t bits = other.made[word].load(std::memory_order_relaxed);
        made[word].store(bits, std::memory_order_relaxed);
        for (; bits != 0; bits &= bits - 1)
          records[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))] =
              other.records[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))];
      }
    }
    Chunk& operator=(const Chunk&) = delete;

    bool has(std::size_t at) const noexcept {
      return (made[at / 64].load(std::memory_order_acquire) >> (at % 64) & 1) != 0;
    }
    void mark(std::size_t at) noexcept { made[at / 64].fetch_or(std::uint64_t{1} << (at % 64), std::memory_order_release); }

    // The marks first: a read looks at its mark, then at its record, and the first records share its line.
    std::array<std::atomic<std::uint64_t>, kWords> made{};
    mutable std::mutex lock;
    // Set by a writer (who has the table alone) when a write reaches the chunk; read by a drop, which
    // runs beside readers only.
    bool written = false;
    std::array<T, ChunkSize> records{};
  };

 public:
  static constexpr std::size_t kChunkSize = ChunkSize;
  // The room one chunk takes, as the growth meter counts it when a read places one.
  static constexpr std::size_t kChunkBytes = sizeof(Chunk);

  SharedChunks() = default;
  // Takes the records of `records` in order.
  explicit SharedChunks(std::vector<T>&& records) {
    resize(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) mut(i, no_builder) = std::move(records[i]);
  }
  // `count` records, all made on first use.
  static SharedChunks unbuilt(std::size_t count) {
    SharedChunks table;
    table.chunks_.resize(chunks_for(count));
    table.grow_ready(table.chunks_.size());
    table.size_ = count;
    return table;
  }

  SharedChunks(const SharedChunks& other) { copy_from(other); }
  SharedChunks& operator=(const SharedChunks& other) {
    if (this != &other) {
      SharedChunks copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  SharedChunks(SharedChunks&& other) { take(other); }
  SharedChunks& operator=(SharedChunks&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }

  std::size_t size() const noexcept { return size_; }

  // A builder for a table whose records are all made: it is never called.
  static void no_builder(std::size_t, T&) noexcept {}

  // The record at `index` (below `size()`), made first when it is not yet.
  template <class Build>
  const T& get(std::size_t index, const Build& build) const {
    const std::size_t chunk = index / kChunkSize;
    const std::size_t at = index % kChunkSize;
    Chunk* records = ready_[chunk].load(std::memory_order_acquire);
    if (records == nullptr) records = place_chunk(chunk);
    if (!records->has(at)) make_record(*records, index, build);
    return records->records[at];
  }
  // For a table whose records are all made.
  const T& operator[](std::size_t index) const { return get(index, no_builder); }

  // The record at `index` when it is made, else null (also past the size); makes nothing.
  const T* built(std::size_t index) const noexcept {
    if (index >= size_) return nullptr;
    const Chunk* records = ready_[index / kChunkSize].load(std::memory_order_acquire);
    return records != nullptr && records->has(index % kChunkSize) ? &records->records[index % kChunkSize] : nullptr;
  }

  // The chunks made by reads alone that a drop may take, roughly (a chunk a write reached since its
  // placing still counts until a drop passes it); for deciding when to drop.
  std::size_t read_chunks() const noexcept { return locks_->read_count.load(std::memory_order_relaxed); }

  // Takes chunks made by reads alone out of the table, oldest placed first, until at most `keep` are left
  // (a chunk a write reached is passed over); their owners go into `out`, and the number of records they
  // have room for is answered. May run beside readers of the table: a reader that found a chunk before
  // it was taken still reads it, so the caller frees `out` only once such readers are gone; a reader
  // after it places the chunk anew and makes its records again.
  std::size_t drop_oldest(std::size_t keep, std::vector<std::shared_ptr<void>>& out) const {
    std::lock_guard order(locks_->order_lock);
    std::size_t records = 0;
    while (locks_->read_count.load(std::memory_order_relaxed) > keep && !locks_->read_order.empty()) {
      const std::size_t chunk = locks_->read_order.front();
      locks_->read_order.pop_front();
      locks_->read_count.fetch_sub(1, std::memory_order_relaxed);
      std::lock_guard lock(locks_->stripes[chunk % kStripes]);
      if (chunk >= chunks_.size() || ready_[chunk].load(std::memory_order_acquire) == nullptr) continue;
      if (chunks_[chunk]->written) continue;
      ready_[chunk].store(nullptr, std::memory_order_release);
      out.push_back(std::move(chunks_[chunk]));
      records += kChunkSize;
    }
    return records;
  }

  // Grows with default records, or drops the records from `count` on. Places past the size in the last
  // chunk always hold default records, so growing again reads defaults there: the records a growth adds
  // are made (defaults) at once, never by the builder.
  void resize(std::size_t count) {
    if (count < size_) {
      const std::size_t kept_end = std::min(size_, (count + kChunkSize - 1) / kChunkSize * kChunkSize);
      for (std::size_t i = count; i < kept_end; ++i) {
        Chunk& records = own_chunk(i / kChunkSize);
        records.records[i % kChunkSize] = T{};
        records.mark(i % kChunkSize);
      }
    }
    const std::size_t old_size = std::min(size_, count);
    // Only the chunks a growth adds are made, with the tail of the last one held: a table grown one record
    // at a time pays for its new records alone, not a walk over all of them.
    const std::size_t held = chunks_.size();
    chunks_.resize(chunks_for(count));
    for (std::size_t chunk = chunks_.size(); chunk < held; ++chunk) ready_[chunk].store(nullptr, std::memory_order_relaxed);
    grow_ready(chunks_.size());
    for (std::size_t chunk = held; chunk < chunks_.size(); ++chunk) {
      chunks_[chunk] = std::make_shared<Chunk>();
      chunks_[chunk]->written = true;
      ready_[chunk].store(chunks_[chunk].get(), std::memory_order_release);
    }
    // The chunks a growth adds hold the records a write adds: the write's ceiling is charged their room.
    if (chunks_.size() > held) StorageGrowthMeter::note((chunks_.size() - held) * sizeof(Chunk));
    size_ = count;
    const std::size_t tail_end = std::min(count, (old_size + kChunkSize - 1) / kChunkSize * kChunkSize);
    for (std::size_t i = old_size; i < tail_end; ++i) own_chunk(i / kChunkSize).mark(i % kChunkSize);
    for (std::size_t i = std::max(tail_end, held * kChunkSize); i < count; ++i) chunks_[i / kChunkSize]->mark(i % kChunkSize);
  }

  // The record for writing, made first when it is not yet, its chunk copied when another table holds it
  // too. `index` below `size()`.
  template <class Build>
  T& mut(std::size_t index, const Build& build) {
    const std::size_t at = index % kChunkSize;
    Chunk& records = own_chunk(index / kChunkSize);
    if (!records.has(at)) make_record(records, index, build);
    return records.records[at];
  }
  T& mut(std::size_t index) { return mut(index, no_builder); }

 private:
  static constexpr std::size_t kStripes = 64;
  struct Locks {
    std::array<std::mutex, kStripes> stripes;
    // The chunks placed by readers, oldest first, for `drop_oldest`; a chunk a write reached or a drop
    // passed stays listed until a drop reaches it. `read_count` is the list's length.
    std::mutex order_lock;
    std::deque<std::size_t> read_order;
    std::atomic<std::size_t> read_count{0};
  };

  static std::size_t chunks_for(std::size_t count) noexcept { return (count + kChunkSize - 1) / kChunkSize; }

  // Puts an empty chunk (no record made) in place for a reader, unless another reader did first.
  Chunk* place_chunk(std::size_t chunk) const {
    Chunk* records = nullptr;
    {
      std::lock_guard lock(locks_->stripes[chunk % kStripes]);
      if (Chunk* placed = ready_[chunk].load(std::memory_order_acquire)) return placed;
      chunks_[chunk] = std::make_shared<Chunk>();
      records = chunks_[chunk].get();
      ready_[chunk].store(records, std::memory_order_release);
    }
    StorageGrowthMeter::note(sizeof(Chunk));
    std::lock_guard order(locks_->order_lock);
    locks_->read_order.push_back(chunk);
    locks_->read_count.fetch_add(1, std::memory_order_relaxed);
    return records;
  }

  template <class Build>
  static void make_record(Chunk& records, std::size_t index, const Build& build) {
    const std::size_t at = index % kChunkSize;
    std::lock_guard lock(records.lock);
    if (records.has(at)) return;
    build(index, records.records[at]);
    records.mark(at);
  }

  // The chunk held by this table alone, placed or copied first; for a writer, who has the table alone.
  Chunk& own_chunk(std::size_t chunk) {
    std::shared_ptr<Chunk>& records = chunks_[chunk];
    if (ready_[chunk].load(std::memory_order_acquire) == nullptr) {
      records = std::make_shared<Chunk>();
    } else if (records.use_count() > 1) {
      records = std::make_shared<Chunk>(*records);
    } else {
      records->written = true;
      return *records;
    }
    // Room a write holds beyond what it adds, counted against the statement's ceiling.
    StorageGrowthMeter::note(sizeof(Chunk));
    records->written = true;
    ready_[chunk].store(records.get(), std::memory_order_release);
    return *records;
  }

  // Room in `ready_` for `count` chunks, keeping what it holds; a growth needs the table alone.
  void grow_ready(std::size_t count) {
    if (count <= ready_capacity_) return;
    const std::size_t capacity = std::max(count, ready_capacity_ * 2);
    auto grown = std::make_unique<std::atomic<Chunk*>[]>(capacity);
    for (std::size_t i = 0; i < capacity; ++i)
      grown[i].store(i < ready_capacity_ ? ready_[i].load(std::memory_order_relaxed) : nullptr,
                     std::memory_order_relaxed);
    ready_ = std::move(grown);
    ready_capacity_ = capacity;
  }

  // Readers of `other` may be placing or dropping chunks meanwhile: a chunk not yet published is left
  // unplaced here, and each chunk is taken under the lock its placing and its drop take.
  void copy_from(const SharedChunks& other) {
    size_ = other.size_;
    chunks_.resize(other.chunks_.size());
    grow_ready(chunks_.size());
    {
      // The order first: a chunk placed after this is not in the copy's list, nor (unless placed before
      // its own stripe is reached below) in the copy; one listed but not copied is passed over by a drop.
      std::lock_guard order(other.locks_->order_lock);
      locks_->read_order = other.locks_->read_order;
      locks_->read_count.store(locks_->read_order.size(), std::memory_order_relaxed);
    }
    for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
      std::lock_guard lock(other.locks_->stripes[chunk % kStripes]);
      if (other.ready_[chunk].load(std::memory_order_acquire) == nullptr) continue;
      chunks_[chunk] = other.chunks_[chunk];
      ready_[chunk].store(chunks_[chunk].get(), std::memory_order_relaxed);
    }
  }

  void take(SharedChunks& other) noexcept {
    chunks_ = std::move(other.chunks_);
    ready_ = std::move(other.ready_);
    ready_capacity_ = std::exchange(other.ready_capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    other.chunks_.clear();
    // The locks go with the chunks (the order lists them); the other side is left a set of its own.
    std::swap(locks_, other.locks_);
    other.locks_->read_order.clear();
    other.locks_->read_count.store(0, std::memory_order_relaxed);
  }

  // Null where a chunk is not placed yet.
  mutable std::vector<std::shared_ptr<Chunk>> chunks_;
  std::unique_ptr<std::atomic<Chunk*>[]> ready_;
  std::size_t ready_capacity_ = 0;
  std::size_t size_ = 0;
  std::unique_ptr<Locks> locks_ = std::make_unique<Locks>();
};

}  // namespace tessel::graph::storage
