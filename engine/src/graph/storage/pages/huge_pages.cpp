/*
 * Rounds a large buffer inward to 2 MiB bounds and passes the span between them to madvise.
 */
#include "graph/storage/pages/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace tessel::graph::storage {

void prefer_huge_pages(void* data, std::size_t bytes) noexcept {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // A 5 MiB buffer starting at 1 MiB gives 2 MiB to 6 MiB.
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace tessel::graph::storage
