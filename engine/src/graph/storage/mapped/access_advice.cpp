/*
 * Turns a byte range and a kind of advice into a single madvise call, doing nothing for a null or
 * empty range.
 */
#include "graph/storage/mapped/access_advice.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tessel::graph::storage::mapped {

void advise_access(const void* data, std::size_t bytes, AccessAdvice advice) noexcept {
  if (data == nullptr || bytes == 0) return;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // The kernel wants a page-aligned address: with 4,096-byte pages, 10,000 rounds down to 8,192
  // and the length grows by 1,808.
  const std::uintptr_t first = begin & ~(static_cast<std::uintptr_t>(page) - 1);
  int kernel_advice = MADV_DONTNEED;
  if (advice == AccessAdvice::sequential) kernel_advice = MADV_SEQUENTIAL;
  if (advice == AccessAdvice::will_need) kernel_advice = MADV_WILLNEED;
  ::madvise(reinterpret_cast<void*>(first), bytes + (begin - first), kernel_advice);
}

}  // namespace tessel::graph::storage::mapped
