#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "graph/algorithms/algorithm_scope.hpp"

namespace tessel::graph::algorithms {

inline constexpr std::string_view kSampleSizeZeroText = "sample_size must be greater than 0";

// The source positions of the breadth-first centralities: all n positions without a sample size or with one
// of n or more; otherwise k = sample_size evenly spaced positions floor(i * (n / k)), starting at 0.
AlgorithmResult<std::vector<std::uint64_t>> select_sample_sources(std::uint64_t n,
                                                                  std::optional<std::uint64_t> sample_size);

}  // namespace tessel::graph::algorithms
