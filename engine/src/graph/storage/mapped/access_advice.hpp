#pragma once

#include <cstddef>

#include "graph/storage/mapped/mmap_or_vec.hpp"

namespace tessel::graph::storage::mapped {

// How a mapped range is about to be read, told to the kernel with `madvise`.
enum class AccessAdvice {
  sequential,  // read it ahead
  will_need,   // read it in now: it is about to be read
  drop,        // the pages may go: a later read faults them in again from the file
};

// Gives the advice for [data, data + bytes), widened down to the start of the page that holds its first
// byte. Advice only: a range the kernel refuses (not a mapping, say) is left as it is.
void advise_access(const void* data, std::size_t bytes, AccessAdvice advice) noexcept;

// The advice for an array's elements, given only while they lie in a non-empty file mapping (advice on heap
// memory would drop or prefetch pages of unrelated data).
template <typename T>
void advise_array(const MmapOrVec<T>& array, AccessAdvice advice) noexcept {
  if (!array.is_mapped() || array.empty()) return;
  const auto bytes = array.as_bytes();
  advise_access(bytes.data(), bytes.size(), advice);
}

}  // namespace tessel::graph::storage::mapped
