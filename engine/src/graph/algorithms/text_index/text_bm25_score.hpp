#pragma once

#include <absl/functional/function_ref.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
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

// How a caller computes a query's statistics from an index body whose lock is held (over every document, or
// over the documents valid at a statement's instant); its error is passed on unchanged.
using StatisticsSource =
    absl::FunctionRef<std::expected<Bm25Query, std::string>(const TextIndexBody& body, std::uint64_t generation)>;

// Read under the index's lock, so that the statistics and the generation belong together.
std::expected<PreparedStatistics, std::string> prepare_statistics(const TextIndex& index, StatisticsSource source);
// The statistics over every document.
PreparedStatistics prepare_statistics(const TextIndex& index, std::string_view query);

// The BM25 score of the slot's document; none when the index holds no document for the slot. Statistics
// prepared for another generation than the index's are prepared afresh from `source` for this call only.
std::expected<std::optional<double>, std::string> score_document(const TextIndex& index, std::uint64_t slot,
                                                                 const PreparedStatistics& prepared,
                                                                 StatisticsSource source);
// The same with statistics over every document.
std::optional<double> score_document(const TextIndex& index, std::uint64_t slot, const PreparedStatistics& prepared,
                                     std::string_view query);

}  // namespace tessel::graph::algorithms::text_index
