#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace tessel::graph::storage {

// Asks the kernel to back the 2 MiB-aligned whole pages inside [data, data + bytes) with huge pages. Meant
// for large buffers whose pages are still untouched: filling them then costs one fault per 2 MiB instead of
// one per 4 KiB, and random reads over them miss the TLB far less often. Buffers under 4 MiB are left as
// they are. Advice only: a kernel that refuses it changes nothing.
void prefer_huge_pages(void* data, std::size_t bytes) noexcept;

// Room for `count` elements in an empty vector, backed by huge pages where it is large enough.
template <class T, class Allocator>
void reserve_on_huge_pages(std::vector<T, Allocator>& empty, std::size_t count) {
  empty.reserve(count);
  prefer_huge_pages(empty.data(), empty.capacity() * sizeof(T));
}

// The standard allocator, with every block of 4 MiB or more backed by huge pages: for a container that is
// filled soon after it grows, such as a hash table built at once from a whole node type.
template <class T>
struct HugePageAllocator {
  using value_type = T;

  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    T* data = std::allocator<T>{}.allocate(count);
    prefer_huge_pages(data, count * sizeof(T));
    return data;
  }
  void deallocate(T* data, std::size_t count) noexcept { std::allocator<T>{}.deallocate(data, count); }

  template <class U>
  bool operator==(const HugePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace tessel::graph::storage
