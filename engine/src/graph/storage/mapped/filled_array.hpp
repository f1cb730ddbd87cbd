#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessel::graph::storage::mapped {

// The standard allocator, except that an element made without a value is default-initialised instead of
// value-initialised: for the trivial elements of the storage arrays, `resize` then leaves the new elements
// unwritten rather than zeroing them, and a buffer filled whole right after it grows is written once.
template <class T>
struct UnzeroedAllocator : std::allocator<T> {
  static_assert(std::is_trivially_copyable_v<T>, "only raw elements may be left unwritten");

  template <class U>
  struct rebind {
    using other = UnzeroedAllocator<U>;
  };

  UnzeroedAllocator() = default;
  template <class U>
  UnzeroedAllocator(const UnzeroedAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// A heap array of raw elements handed to a storage vector without a copy (`MmapOrVec::from_heap`,
// `MmapByteBuffer::from_heap`). Invariant every producer keeps: an element grown by `resize` (or any
// other value-less growth) is written before anything reads it; elements that must start as zero are
// written as zero (`assign(n, 0)`, `resize(n, 0)`, `push_back(0)`).
template <class T>
using FilledArray = std::vector<T, UnzeroedAllocator<T>>;

}  // namespace tessel::graph::storage::mapped
