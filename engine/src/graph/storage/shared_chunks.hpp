#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace tessel::graph::storage {

// Records by index, held in fixed-size chunks that copies share: copying the table copies one pointer per
// chunk, and the first write to a chunk another copy also holds copies that chunk alone. A graph shared
// between holders is copied before a write; this keeps that copy, and a write statement's undo copy, from
// costing a copy of every record. A chunk held by this table alone is written in place; a shared chunk is
// never written, so readers of the other copies see it unchanged.
//
// A table may also start with its chunks unmade (`unbuilt`): a chunk is then made on first use by the
// caller's builder, `build(first, records)`, which fills the records [first, first + records.size()) of a
// chunk of default records from wherever the caller keeps them. A made chunk stays for the table's life, so
// a table read in a few places holds only the chunks read. Every read and write names the builder, as the
// records it makes come from the caller's state at that moment: a caller that changes that state for an
// index first touches the index's record (a read or `mut`), so the record is made from the state before.
//
// Reads may run on many threads at once, writes (`mut`, `resize`, assignment) need the table alone. Two
// readers that reach the same unmade chunk must not make it twice: a chunk is made under the lock of its
// stripe and published through `ready_` (release), and a reader takes the published pointer (acquire)
// without a lock once it is there. `chunks_[c]` is written by a reader only while `ready_[c]` is null and
// under the stripe's lock, so a copy that reads `chunks_[c]` only after seeing `ready_[c]` set never races.
template <class T, std::size_t ChunkSize = 4096>
class SharedChunks {
  using Chunk = std::vector<T>;

 public:
  static constexpr std::size_t kChunkSize = ChunkSize;

  SharedChunks() = default;
  // Takes the records of `records` in order.
  explicit SharedChunks(std::vector<T>&& records) {
    resize(records.size(), no_builder);
    for (std::size_t i = 0; i < records.size(); ++i) mut(i, no_builder) = std::move(records[i]);
  }
  // `count` records whose chunks are all made on first use.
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

  // A builder for a table whose chunks are all made: it is never called.
  static void no_builder(std::size_t, std::span<T>) noexcept {}

  // The record at `index` (below `size()`), its chunk made first when it is not yet.
  template <class Build>
  const T& get(std::size_t index, const Build& build) const {
    const std::size_t chunk = index / kChunkSize;
    Chunk* records = ready_[chunk].load(std::memory_order_acquire);
    if (records == nullptr) records = make_chunk(chunk, build);
    return (*records)[index % kChunkSize];
  }
  // For a table whose chunks are all made.
  const T& operator[](std::size_t index) const { return get(index, no_builder); }

  // The record at `index` when its chunk is made, else null (also past the size); makes nothing.
  const T* built(std::size_t index) const noexcept {
    if (index >= size_) return nullptr;
    const Chunk* records = ready_[index / kChunkSize].load(std::memory_order_acquire);
    return records != nullptr ? &(*records)[index % kChunkSize] : nullptr;
  }

  // Grows with default records, or drops the records from `count` on. Places past the size in the last
  // chunk always hold default records, so growing again reads defaults there.
  template <class Build>
  void resize(std::size_t count, const Build& build) {
    if (count < size_) {
      const std::size_t kept_end = std::min(size_, (count + kChunkSize - 1) / kChunkSize * kChunkSize);
      for (std::size_t i = count; i < kept_end; ++i) mut(i, build) = T{};
    }
    // Every chunk added is made at once, so only the chunks a growth adds are made: a table grown one
    // record at a time pays for its new chunks alone, not a walk over all of them.
    const std::size_t held = chunks_.size();
    chunks_.resize(chunks_for(count));
    for (std::size_t chunk = chunks_.size(); chunk < held; ++chunk) ready_[chunk].store(nullptr, std::memory_order_relaxed);
    grow_ready(chunks_.size());
    for (std::size_t chunk = held; chunk < chunks_.size(); ++chunk) {
      chunks_[chunk] = std::make_shared<Chunk>(kChunkSize);
      ready_[chunk].store(chunks_[chunk].get(), std::memory_order_release);
    }
    size_ = count;
  }
  void resize(std::size_t count) { resize(count, no_builder); }

  // The record for writing, its chunk first made when it is not yet and copied when another table holds
  // it too. `index` below `size()`.
  template <class Build>
  T& mut(std::size_t index, const Build& build) {
    const std::size_t chunk = index / kChunkSize;
    if (ready_[chunk].load(std::memory_order_acquire) == nullptr) make_chunk(chunk, build);
    std::shared_ptr<Chunk>& records = chunks_[chunk];
    if (records.use_count() > 1) {
      records = std::make_shared<Chunk>(*records);
      ready_[chunk].store(records.get(), std::memory_order_release);
    }
    return (*records)[index % kChunkSize];
  }
  T& mut(std::size_t index) { return mut(index, no_builder); }

 private:
  static constexpr std::size_t kStripes = 64;
  using Stripes = std::array<std::mutex, kStripes>;

  static std::size_t chunks_for(std::size_t count) noexcept { return (count + kChunkSize - 1) / kChunkSize; }

  template <class Build>
  Chunk* make_chunk(std::size_t chunk, const Build& build) const {
    std::lock_guard lock((*stripes_)[chunk % kStripes]);
    if (Chunk* records = ready_[chunk].load(std::memory_order_acquire)) return records;
    auto made = std::make_shared<Chunk>(kChunkSize);
    const std::size_t first = chunk * kChunkSize;
    build(first, std::span<T>(made->data(), std::min(kChunkSize, size_ - first)));
    chunks_[chunk] = std::move(made);
    Chunk* records = chunks_[chunk].get();
    ready_[chunk].store(records, std::memory_order_release);
    return records;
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

  // Readers of `other` may be making chunks meanwhile: a chunk not yet published is left unmade here.
  void copy_from(const SharedChunks& other) {
    size_ = other.size_;
    chunks_.resize(other.chunks_.size());
    grow_ready(chunks_.size());
    for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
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
    // The stripes stay with the table object: each side keeps a set of its own.
    std::swap(stripes_, other.stripes_);
  }

  // Null where a chunk is not made yet.
  mutable std::vector<std::shared_ptr<Chunk>> chunks_;
  std::unique_ptr<std::atomic<Chunk*>[]> ready_;
  std::size_t ready_capacity_ = 0;
  std::size_t size_ = 0;
  std::unique_ptr<Stripes> stripes_ = std::make_unique<Stripes>();
};

}  // namespace tessel::graph::storage
