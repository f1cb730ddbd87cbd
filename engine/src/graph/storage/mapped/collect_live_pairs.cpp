/*
 * Lists the first values of the stored pairs in slots [start, end), then those of the extra span,
 * in that order and without removing duplicates; a pair whose second value is the vacant marker is
 * skipped.
 */
#include "graph/storage/mapped/mmap_or_vec.hpp"

namespace tessel::graph::storage::mapped {

namespace {
constexpr std::uint32_t kVacant = 0xFFFFFFFF;
}

std::vector<std::uint32_t> collect_live_pairs(const MmapOrVec<U32Pair>& pairs, std::uint64_t start, std::uint64_t end,
                                              std::span<const U32Pair> extra) {
  std::vector<std::uint32_t> out;
  for (std::uint64_t i = start; i < end; ++i) {
    const U32Pair pair = pairs.get(i);
    if (pair.second != kVacant) out.push_back(pair.first);
  }
  for (const U32Pair& pair : extra) {
    if (pair.second != kVacant) out.push_back(pair.first);
  }
  return out;
}

}  // namespace tessel::graph::storage::mapped
