#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "graph/storage/pages/huge_pages.hpp"

namespace tessel::graph::storage {

// An append-only array whose elements never move: segment k holds 16 * 2^k elements, so growth allocates a
// new segment instead of moving every slot (a slot holds records with heap parts, whose moves are not
// free), and a small graph stays small. Reaching element i costs a bit scan and two loads. Segments of
// several megabytes ask for huge pages: edges and chains are followed at random over millions of slots,
// and with 4 KiB pages nearly every such step is also a TLB miss.
template <typename T>
class SlotArray {
 public:
  SlotArray() = default;
  SlotArray(const SlotArray& other) { *this = other; }
  SlotArray& operator=(const SlotArray& other) {
    if (this == &other) return *this;
    clear();
    for (std::size_t i = 0; i < other.size_; ++i) emplace_back(other[i]);
    return *this;
  }
  SlotArray(SlotArray&& other) noexcept : segments_(std::move(other.segments_)), size_(std::exchange(other.size_, 0)) {}
  SlotArray& operator=(SlotArray&& other) noexcept {
    if (this != &other) {
      clear();
      segments_ = std::move(other.segments_);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~SlotArray() { clear(); }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // Elements the allocated segments can hold.
  std::size_t capacity() const noexcept { return segment_start(segments_.size()); }

  T& operator[](std::size_t i) noexcept { return *slot(i); }
  const T& operator[](std::size_t i) const noexcept { return *const_cast<SlotArray*>(this)->slot(i); }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity()) add_segment();
    T* place = slot(size_);
    std::construct_at(place, std::forward<Args>(args)...);
    ++size_;
    return *place;
  }

  // Allocates segments until `count` elements fit; constructs nothing.
  void reserve(std::size_t count) {
    while (capacity() < count) add_segment();
  }

  // For a filler that constructs elements out of order or on several threads: the raw place of element i,
  // which must lie within the capacity and beyond the size. Such elements are not the array's until
  // `adopt_constructed` takes them in.
  T* raw_place(std::size_t i) noexcept { return slot(i); }
  // Every element in [size(), count) has been constructed at its raw place; they become the array's.
  void adopt_constructed(std::size_t count) noexcept { size_ = std::max(size_, count); }
  // Runs visit(i, element) for every element i in [begin, end) below the size, in index order, reaching
  // each segment once rather than each element by its index.
  template <class Visit>
  void for_each_in(std::size_t begin, std::size_t end, Visit&& visit) const {
    end = std::min(end, size_);
    while (begin < end) {
      const std::size_t k = segment_of(begin);
      const std::size_t start = segment_start(k);
      const std::size_t stop = std::min(end, start + segment_size(k));
      const T* const segment = segments_[k];
      for (std::size_t i = begin; i < stop; ++i) visit(i, segment[i - start]);
      begin = stop;
    }
  }
  // Destroys the elements from `count` on; the segments stay for later growth.
  void truncate(std::size_t count) noexcept {
    for (; size_ > count; --size_) std::destroy_at(slot(size_ - 1));
  }

  // The raw storage of elements [from, to), which must lie within the capacity: one range per segment.
  std::vector<std::span<std::byte>> storage_of(std::size_t from, std::size_t to) const {
    std::vector<std::span<std::byte>> ranges;
    for (std::size_t k = 0; k < segments_.size() && from < to; ++k) {
      const std::size_t start = segment_start(k);
      const std::size_t stop = start + segment_size(k);
      if (from >= stop) continue;
      const std::size_t last = std::min(to, stop);
      ranges.emplace_back(reinterpret_cast<std::byte*>(segments_[k] + (from - start)), (last - from) * sizeof(T));
      from = last;
    }
    return ranges;
  }

  void clear() noexcept {
    for (std::size_t i = size_; i > 0; --i) std::destroy_at(slot(i - 1));
    for (std::size_t k = 0; k < segments_.size(); ++k) std::allocator<T>().deallocate(segments_[k], segment_size(k));
    segments_.clear();
    size_ = 0;
  }

 private:
  static constexpr std::size_t kFirst = 16;
  static std::size_t segment_size(std::size_t k) noexcept { return kFirst << k; }
  // Index of the first element of segment k: 16 * (2^k - 1).
  static std::size_t segment_start(std::size_t k) noexcept { return kFirst * ((std::size_t{1} << k) - 1); }

  void add_segment() {
    const std::size_t k = segments_.size();
    // The list's room comes first: a segment allocated and then refused its place in the list would leak.
    segments_.reserve(k + 1);
    T* segment = std::allocator<T>().allocate(segment_size(k));
    prefer_huge_pages(segment, segment_size(k) * sizeof(T));
    segments_.push_back(segment);
  }

  // The segment holding element i.
  static std::size_t segment_of(std::size_t i) noexcept {
    return static_cast<std::size_t>(std::bit_width(i / kFirst + 1)) - 1;
  }
  T* slot(std::size_t i) noexcept {
    const std::size_t k = segment_of(i);
    return segments_[k] + (i - segment_start(k));
  }

  std::vector<T*> segments_;
  std::size_t size_ = 0;
};

}  // namespace tessel::graph::storage
