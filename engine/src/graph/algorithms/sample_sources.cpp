/*
 * Picks the start positions for a sampled traversal: a size of zero is refused, a size that covers
 * everything lists every position, and the rest is an even spread.
 */
#include "graph/algorithms/sample_sources.hpp"

namespace tessel::graph::algorithms {

AlgorithmResult<std::vector<std::uint64_t>> select_sample_sources(std::uint64_t n,
                                                                  std::optional<std::uint64_t> sample_size) {
  if (sample_size && *sample_size == 0) return std::unexpected(std::string(kSampleSizeZeroText));
  std::vector<std::uint64_t> sources;
  // With n = 0 any nonzero size ends here with an empty list.
  if (!sample_size || *sample_size >= n) {
    sources.reserve(n);
    for (std::uint64_t p = 0; p < n; ++p) sources.push_back(p);
    return sources;
  }
  const std::uint64_t k = *sample_size;
  const double spacing = static_cast<double>(n) / static_cast<double>(k);
  sources.reserve(k);
  // n = 10 and k = 4 give a spacing of 2.5 and the positions 0, 2, 5, 7.
  for (std::uint64_t i = 0; i < k; ++i) sources.push_back(static_cast<std::uint64_t>(static_cast<double>(i) * spacing));
  return sources;
}

}  // namespace tessel::graph::algorithms
