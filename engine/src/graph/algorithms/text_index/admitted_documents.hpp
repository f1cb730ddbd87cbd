#pragma once

#include <cstdint>

namespace tessel::graph::algorithms::text_index {

// The documents of a text index an admission test lets through (those of entities valid at an instant, say):
// how many, and their summed length.
struct AdmittedDocuments {
  std::uint64_t count = 0;
  std::uint64_t total_length = 0;
};

}  // namespace tessel::graph::algorithms::text_index
