#pragma once

#include <cstddef>

namespace tessel::graph::storage::mapped {

// How a mapped range is about to be read, told to the kernel with `madvise`.
enum class AccessAdvice {
  sequential,  // read it ahead
  drop,        // the pages may go: a later read faults them in again from the file
};

// Gives the advice for [data, data + bytes), widened down to the start of the page that holds its first
// byte. Advice only: a range the kernel refuses (not a mapping, say) is left as it is.
void advise_access(const void* data, std::size_t bytes, AccessAdvice advice) noexcept;

}  // namespace tessel::graph::storage::mapped
