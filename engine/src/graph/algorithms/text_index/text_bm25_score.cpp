/*
 * Scores documents in two phases: `prepare_statistics` reads a query's statistics and the index's
 * generation under one shared lock, and `score_document` later reuses them as long as the
 * generation still matches. The string overloads wrap the callback ones with a source that covers
 * every document.
 */
#include "graph/algorithms/text_index/text_bm25_score.hpp"

#include <cstdint>
#include <shared_mutex>

namespace tessel::graph::algorithms::text_index {

std::expected<PreparedStatistics, std::string> prepare_statistics(const TextIndex& index, StatisticsSource source) {
  std::shared_lock held(index.lock);
  const std::uint64_t generation = index.generation.load(std::memory_order_acquire);
  auto statistics = source(index.body, generation);
  if (!statistics) return std::unexpected(std::move(statistics.error()));
  return PreparedStatistics{std::move(*statistics), generation};
}

PreparedStatistics prepare_statistics(const TextIndex& index, std::string_view query) {
  // This source returns a value in every case, so the dereference never meets an error.
  return *prepare_statistics(index, [query](const TextIndexBody& body, std::uint64_t) {
    return std::expected<Bm25Query, std::string>(body.prepare_query(query));
  });
}

std::expected<std::optional<double>, std::string> score_document(const TextIndex& index, std::uint64_t slot,
                                                                 const PreparedStatistics& prepared,
                                                                 StatisticsSource source) {
  // Checked before the cast: slot 4294967296 would narrow to 0 and score another entity's
  // document.
  if (slot > UINT32_MAX) return std::nullopt;
  const auto key = static_cast<std::uint32_t>(slot);
  std::shared_lock held(index.lock);
  if (!index.body.documents.contains(key)) return std::nullopt;
  const std::uint64_t generation = index.generation.load(std::memory_order_acquire);
  // Statistics name terms by id, and a later generation may have given a released id to another
  // word, so only an exact match is reused.
  if (generation == prepared.generation) return index.body.document_score(key, prepared.statistics);
  auto fresh = source(index.body, generation);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  return index.body.document_score(key, *fresh);
}

std::optional<double> score_document(const TextIndex& index, std::uint64_t slot, const PreparedStatistics& prepared,
                                     std::string_view query) {
  return *score_document(index, slot, prepared, [query](const TextIndexBody& body, std::uint64_t) {
    return std::expected<Bm25Query, std::string>(body.prepare_query(query));
  });
}

}  // namespace tessel::graph::algorithms::text_index
