/*
 * Answers a nearest-neighbour query over a store, through its HNSW index when that is usable and
 * by scanning the vectors otherwise. The query is checked and prepared once, and both routes score
 * their hits with the same prepared query. The index therefore only proposes candidates, while the
 * scores returned are computed alike on either route.
 */
#include "graph/embeddings/store_search.hpp"

#include <algorithm>

namespace tessel::graph::embeddings {
namespace {

std::vector<VectorHit> exact_hits(const EmbeddingStore& store, const PreparedVectorQuery& prepared,
                                  const StoreSearch& search) {
  std::vector<VectorHit> hits;
  const std::size_t dimension = store.dimension();
  for (std::size_t slot = 0; slot < store.slot_count(); ++slot) {
    const std::uint64_t id = store.slot_ids()[slot];
    // The filter runs before scoring, so a rejected entity costs no distance computation.
    if (search.admit && !search.admit(id)) continue;
    const auto vector = store.data().subspan(slot * dimension, dimension);
    hits.push_back({id, static_cast<double>(score_prepared_query(prepared, vector, store.norms()[slot]))});
  }
  select_top_k_hits(hits, search.k);
  return hits;
}

}  // namespace

std::expected<StoreSearchResult, std::string> search_store(EmbeddingStore& store, const StoreSearch& search) {
  if (auto bad = vector_dimension_mismatch_error(search.query.size(), store.dimension())) return std::unexpected(*bad);
  if (auto bad = first_non_finite(search.query)) {
    return std::unexpected("vector_score(): invalid query vector: " + non_finite_coordinate_text(bad->first, bad->second));
  }
  auto metric = resolve_vector_metric(store.metric(), search.metric);
  if (!metric) return std::unexpected(metric.error());
  const PreparedVectorQuery prepared = prepare_vector_query(search.query, *metric);
  StoreSearchResult result;
  // The query and metric checks come first, so a bad query is refused even when k is 0 or the
  // store is empty.
  const std::size_t k = std::min(search.k, store.slot_count());
  if (k == 0) return result;
  if (!search.exact && *metric != VectorMetric::Poincare) {
    // An index built for another metric orders its neighbours differently, so it is passed over
    // even when it is current.
    if (auto read = store.read_hnsw(search.refresh_allowed); read && read->index().metric() == *metric) {
      const HnswIndex& index = read->index();
      const float norm = l2_norm(search.query);
      std::optional<std::vector<SlotDistance>> found;
      if (search.admit) {
        // For k 10, a store of 80000 slots allows 10 + 10000 = 10010 visits, while one of 4000
        // slots gets the floor of 1024, as 10 + 500 is less.
        const std::size_t budget = std::max<std::size_t>(1024, k + store.slot_count() / 8);
        found = index.search_filtered(
            search.query, norm, k, std::nullopt, store.data(), store.norms(),
            [&](std::uint32_t slot, float) { return search.admit(store.slot_ids()[slot]); }, budget);
      } else {
        found = index.search(search.query, norm, k, std::nullopt, store.data(), store.norms());
      }
      // Empty only when the filtered walk ran past its budget; control then falls through to the
      // exact scan.
      if (found) {
        const std::size_t dimension = store.dimension();
        for (const auto& [slot, distance] : *found) {
          const auto vector = store.data().subspan(static_cast<std::size_t>(slot) * dimension, dimension);
          result.hits.push_back(
              {store.slot_ids()[slot], static_cast<double>(score_prepared_query(prepared, vector, store.norms()[slot]))});
        }
        // The hits arrive in order of index distance, so they are ranked again by the scores just
        // computed.
        select_top_k_hits(result.hits, k);
        result.route = SearchRoute::Index;
        return result;
      }
    }
  }
  result.hits = exact_hits(store, prepared, search);
  return result;
}

}  // namespace tessel::graph::embeddings
