#pragma once

#include <cstddef>
#include <vector>

namespace tessel::graph::storage::mapped {

// Asks the kernel to back the 2 MiB-aligned whole pages inside [data, data + bytes) with huge pages. Meant
// for large buffers whose pages are still untouched: filling them then costs one fault per 2 MiB instead of
// one per 4 KiB, and random reads over them miss the TLB far less often. Buffers under 4 MiB are left as
// they are. Advice only: a kernel that refuses it changes nothing.
void prefer_huge_pages(void* data, std::size_t bytes) noexcept;

// Room for `count` elements in an empty vector, backed by huge pages where it is large enough.
template <class T>
void reserve_on_huge_pages(std::vector<T>& empty, std::size_t count) {
  empty.reserve(count);
  prefer_huge_pages(empty.data(), empty.capacity() * sizeof(T));
}

}  // namespace tessel::graph::storage::mapped
