#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace tessel::graph::storage {

// Records by index, held in fixed-size chunks that copies share: copying the table copies one pointer per
// chunk, and the first write to a chunk another copy also holds copies that chunk alone. A graph shared
// between holders is copied before a write; this keeps that copy, and a write statement's undo copy, from
// costing a copy of every record. A chunk held by this table alone is written in place; a shared chunk is
// never written, so readers of the other copies see it unchanged.
template <class T>
class SharedChunks {
 public:
  static constexpr std::size_t kChunkSize = 4096;

  SharedChunks() = default;
  // Takes the records of `records` in order.
  explicit SharedChunks(std::vector<T>&& records) {
    resize(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) mut(i) = std::move(records[i]);
  }

  std::size_t size() const noexcept { return size_; }

  // Grows with default records, or drops the records from `count` on. Places past the size in the last
  // chunk always hold default records, so growing again reads defaults there.
  void resize(std::size_t count) {
    if (count < size_) {
      const std::size_t kept_end = std::min(size_, (count + kChunkSize - 1) / kChunkSize * kChunkSize);
      for (std::size_t i = count; i < kept_end; ++i) mut(i) = T{};
    }
    // Every chunk held is allocated, so only the chunks a growth adds are made: a table grown one record at
    // a time pays for its new chunks alone, not a walk over all of them.
    const std::size_t held = chunks_.size();
    chunks_.resize((count + kChunkSize - 1) / kChunkSize);
    for (std::size_t chunk = held; chunk < chunks_.size(); ++chunk)
      chunks_[chunk] = std::make_shared<std::vector<T>>(kChunkSize);
    size_ = count;
  }

  // `index` below `size()`.
  const T& operator[](std::size_t index) const noexcept { return (*chunks_[index / kChunkSize])[index % kChunkSize]; }

  // The record for writing, its chunk first copied when another table holds it too. `index` below `size()`.
  T& mut(std::size_t index) {
    std::shared_ptr<std::vector<T>>& chunk = chunks_[index / kChunkSize];
    if (chunk.use_count() > 1) chunk = std::make_shared<std::vector<T>>(*chunk);
    return (*chunk)[index % kChunkSize];
  }

 private:
  std::vector<std::shared_ptr<std::vector<T>>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace tessel::graph::storage
