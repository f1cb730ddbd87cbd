#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

// An edge's properties in the order they were given (a key may repeat), held out of line in one block: its
// count and room, then the entries. Most edges loaded from tables have none and then cost one null handle
// in their slot instead of an empty vector; an edge with properties costs the handle and one allocation,
// as a vector's elements would. A list left empty holds no block. Copies are deep, as a vector's are: a
// fork that copies an edge owns its properties.
class EdgeProperties {
 public:
  using Property = std::pair<InternedKey, datatypes::Value>;
  using List = std::vector<Property>;
  using iterator = Property*;
  using const_iterator = const Property*;

  EdgeProperties() noexcept = default;
  EdgeProperties(List list) {
    if (list.empty()) return;
    make_room(list.size());
    for (Property& entry : list) append(std::move(entry));
  }
  EdgeProperties(std::initializer_list<Property> entries) : EdgeProperties(List(entries)) {}
  EdgeProperties(const EdgeProperties& other) {
    if (other.empty()) return;
    make_room(other.size());
    for (const Property& entry : other) append(entry);
  }
  EdgeProperties(EdgeProperties&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  EdgeProperties& operator=(const EdgeProperties& other) {
    if (this != &other) *this = EdgeProperties(other);
    return *this;
  }
  EdgeProperties& operator=(EdgeProperties&& other) noexcept {
    if (this != &other) {
      release();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  EdgeProperties& operator=(List list) { return *this = EdgeProperties(std::move(list)); }
  ~EdgeProperties() { release(); }

  bool empty() const noexcept { return size() == 0; }
  std::size_t size() const noexcept { return block_ ? block_->size : 0; }
  const_iterator begin() const noexcept { return entries_of(block_); }
  const_iterator end() const noexcept { return entries_of(block_) + size(); }
  iterator begin() noexcept { return entries_of(block_); }
  iterator end() noexcept { return entries_of(block_) + size(); }
  const Property& operator[](std::size_t i) const noexcept { return begin()[i]; }
  Property& operator[](std::size_t i) noexcept { return begin()[i]; }
  const Property& front() const noexcept { return *begin(); }
  const Property& back() const noexcept { return end()[-1]; }
  std::span<const Property> entries() const noexcept { return {begin(), size()}; }
  operator std::span<const Property>() const noexcept { return entries(); }
  // A copy of the entries as a vector.
  List list() const { return List(begin(), end()); }

  template <typename... Args>
  Property& emplace_back(Args&&... args) {
    if (size() < room()) return append(std::forward<Args>(args)...);
    // Made before the block moves: the arguments may name one of the entries.
    Property entry(std::forward<Args>(args)...);
    make_room(std::max<std::size_t>(4, 2 * room()));
    return append(std::move(entry));
  }
  void push_back(Property entry) { emplace_back(std::move(entry)); }
  void reserve(std::size_t count) {
    if (count > room()) make_room(count);
  }
  void clear() noexcept { release(); }
  // Removes the entries `drop` holds for, keeping the others in order; answers how many went.
  template <typename Drop>
  std::size_t erase_if(Drop&& drop) {
    Property* const first = begin();
    Property* const last = end();
    Property* kept = std::remove_if(first, last, std::forward<Drop>(drop));
    const auto removed = static_cast<std::size_t>(last - kept);
    std::destroy(kept, last);
    if (block_ != nullptr) block_->size -= static_cast<std::uint32_t>(removed);
    if (empty()) release();
    return removed;
  }
  // The entries as a vector, leaving this list empty.
  List take() && {
    List out(std::make_move_iterator(begin()), std::make_move_iterator(end()));
    release();
    return out;
  }

  friend bool operator==(const EdgeProperties& a, const EdgeProperties& b) noexcept {
    return std::ranges::equal(a.entries(), b.entries());
  }

 private:
  // The block's head; the entries follow it, aligned as entries are.
  struct alignas(Property) Head {
    std::uint32_t size = 0;
    std::uint32_t room = 0;
  };

  static Property* entries_of(Head* block) noexcept {
    return block != nullptr ? reinterpret_cast<Property*>(block + 1) : nullptr;
  }
  std::size_t room() const noexcept { return block_ ? block_->room : 0; }

  // A block of room for `count` entries holding the present ones; `count` is at least the present size.
  void make_room(std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("edge property list too long");
    void* raw = ::operator new(sizeof(Head) + count * sizeof(Property));
    Head* grown = ::new (raw) Head{static_cast<std::uint32_t>(size()), static_cast<std::uint32_t>(count)};
    std::uninitialized_move(begin(), end(), entries_of(grown));
    release();
    block_ = grown;
  }
  template <typename... Args>
  Property& append(Args&&... args) {
    Property* placed = std::construct_at(end(), std::forward<Args>(args)...);
    ++block_->size;
    return *placed;
  }
  void release() noexcept {
    if (block_ == nullptr) return;
    std::destroy(begin(), end());
    block_->~Head();
    ::operator delete(block_);
    block_ = nullptr;
  }

  Head* block_ = nullptr;
};

}  // namespace tessel::graph::storage
