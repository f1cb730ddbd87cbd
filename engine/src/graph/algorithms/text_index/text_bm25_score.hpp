#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "graph/algorithms/text_index/text_index.hpp"

// Scoring one entity of a text index with statistics a statement prepared once, for node and relationship
// indexes alike.
namespace tessel::graph::algorithms::text_index {

// A query's statistics and the generation of the index they were read from.
struct PreparedStatistics {
  Bm25Query statistics;
  std::uint64_t generation = 0;
};

// Read under the index's lock, so that the statistics and the generation belong together.
PreparedStatistics prepare_statistics(const TextIndex& index, std::string_view query);

// The BM25 score of the slot's document; none when the index holds no document for the slot. Statistics
// prepared for another generation than the index's are prepared afresh from `query` for this call only.
std::optional<double> score_document(const TextIndex& index, std::uint64_t slot, const PreparedStatistics& prepared,
                                     std::string_view query);

}  // namespace tessel::graph::algorithms::text_index
