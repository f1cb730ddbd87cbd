#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/embeddings/embedding_store.hpp"

namespace tessel::graph::embeddings {

// How one nearest-neighbour question over a store is asked.
struct StoreSearch {
  std::span<const float> query;
  std::size_t k = 10;
  std::optional<std::string_view> metric;  // explicit metric; else the store's, else cosine
  // Entities a caller admits (valid time, labels, ...); all when empty.
  std::function<bool(std::uint64_t id)> admit;
  bool refresh_allowed = true;  // false on a read-only graph: a stale index is never used
  bool exact = false;           // force the exact scan
};

// Which road answered.
enum class SearchRoute : std::uint8_t { Index, Exact };

struct StoreSearchResult {
  std::vector<VectorHit> hits;  // best first, scored exactly under the metric
  SearchRoute route = SearchRoute::Exact;
};

// The k best entities of a store for a query. The index answers when it exists, serves the metric asked for,
// is current (or catches up within its auto-refresh limit) and, under a filter, finds its answer within a
// visit budget of max(1024, k + slots / 8); otherwise every admitted vector is scored. Refuses a query whose
// length differs from the store's dimension, a non-finite coordinate and an unknown metric.
std::expected<StoreSearchResult, std::string> search_store(EmbeddingStore& store, const StoreSearch& search);

}  // namespace tessel::graph::embeddings
