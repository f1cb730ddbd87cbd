#include "graph/algorithms/text_index/text_bm25_score.hpp"

#include <cstdint>
#include <shared_mutex>

namespace tessel::graph::algorithms::text_index {

PreparedStatistics prepare_statistics(const TextIndex& index, std::string_view query) {
  std::shared_lock held(index.lock);
  return {index.body.prepare_query(query), index.generation.load(std::memory_order_acquire)};
}

std::optional<double> score_document(const TextIndex& index, std::uint64_t slot, const PreparedStatistics& prepared,
                                     std::string_view query) {
  if (slot > UINT32_MAX) return std::nullopt;
  const auto key = static_cast<std::uint32_t>(slot);
  std::shared_lock held(index.lock);
  if (!index.body.documents.contains(key)) return std::nullopt;
  if (index.generation.load(std::memory_order_acquire) == prepared.generation)
    return index.body.document_score(key, prepared.statistics);
  return index.body.document_score(key, index.body.prepare_query(query));
}

}  // namespace tessel::graph::algorithms::text_index
