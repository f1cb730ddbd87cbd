/*
 * Checks which road a store search takes, an HNSW index or an exact scan, and that both agree on
 * the best hit. The tests fill a store, build an index where one applies, change the store or the
 * request, then read route and hits from the result of search_store. The exact scan is the
 * reference: the same request is repeated with the exact flag set and compared. The index has to
 * be built before the late appends, since those are what make it stale.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "embedding_test_support.hpp"
#include "graph/embeddings/store_search.hpp"

namespace tessel::graph::embeddings {
namespace {

// The expected error texts spell out 7 and 8 and one test writes coordinate 4, so a change here
// has to reach them too.
constexpr std::size_t kStoreDim = 8;

EmbeddingStore clustered_store(std::optional<std::string> metric, std::size_t count = 600) {
  const std::vector<float> data = testing::clustered_vectors(count, kStoreDim, 5, 17);
  EmbeddingStore store = EmbeddingStore::with_metric(kStoreDim, std::move(metric));
  // Row i of the flat buffer starts at i * 8, so id 5002 gets floats 16 to 23. Ids begin at 5000,
  // so mistaking a row position for an id would show.
  for (std::size_t i = 0; i < count; ++i) store.set_embedding(5000 + i, std::span(data).subspan(i * kStoreDim, kStoreDim));
  return store;
}

StoreSearch asking(std::span<const float> query, std::size_t k, std::optional<std::string_view> metric = std::nullopt) {
  StoreSearch search;
  search.query = query;
  search.k = k;
  search.metric = metric;
  return search;
}

std::vector<std::uint64_t> ids(const std::vector<VectorHit>& hits) {
  std::vector<std::uint64_t> out;
  for (const auto& h : hits) out.push_back(h.id);
  return out;
}

TEST(StoreSearchTest, TheIndexAnswersLikeTheExactScanOnEasyQueries) {
  EmbeddingStore store = clustered_store("euclidean");
  ASSERT_TRUE(build_store_hnsw_index(store, VectorMetric::Euclidean, HnswParams{}, store_index_seed(store), 1));
  // The query copies a stored vector, so the best answer is known beforehand: id 5007 at distance
  // zero.
  const auto query = std::vector<float>(store.vector_of(5007)->begin(), store.vector_of(5007)->end());
  StoreSearch search{query, 5, std::nullopt, nullptr, true, false};
  const auto by_index = search_store(store, search);
  ASSERT_TRUE(by_index);
  EXPECT_EQ(by_index->route, SearchRoute::Index);
  EXPECT_EQ(by_index->hits.front().id, 5007u);
  // Nothing but this flag differs between the two runs, so a difference in ids or in the first
  // score comes from the route.
  search.exact = true;
  const auto exact = search_store(store, search);
  EXPECT_EQ(exact->route, SearchRoute::Exact);
  EXPECT_EQ(ids(by_index->hits), ids(exact->hits));
  EXPECT_EQ(by_index->hits.front().score, exact->hits.front().score);
}

struct RouteCase {
  std::string name;
  std::optional<std::string> store_metric;
  std::optional<std::string_view> asked;
  std::size_t appended_after_build;
  bool refresh_allowed;
  bool filtered;
  SearchRoute route;
};
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class SearchRouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(SearchRouteTest, FallsBackToTheExactScanWhereTheIndexCannotAnswer) {
  const RouteCase& c = GetParam();
  EmbeddingStore store = clustered_store(c.store_metric);
  const auto built_metric = parse_vector_metric(c.store_metric.value_or("cosine")).value();
  // The poincare case gets no index, so the scan has to answer it alone.
  if (built_metric != VectorMetric::Poincare) {
    ASSERT_TRUE(build_store_hnsw_index(store, built_metric, HnswParams{}, 3, 1));
    // With the limit at 10, the cases that append 10 and 11 vectors fall on either side of it.
    store.tracker().set_auto_refresh_limit(10);
  }
  const std::vector<float> extra(kStoreDim, 0.25f);
  // Ids from 90000 cannot overwrite 5000 to 5599, so each is an addition the built index has not
  // seen.
  for (std::size_t i = 0; i < c.appended_after_build; ++i) store.set_embedding(90000 + i, extra);
  const auto query = std::vector<float>(store.vector_of(5001)->begin(), store.vector_of(5001)->end());
  StoreSearch search{query, 4, c.asked, nullptr, c.refresh_allowed, false};
  // 5001 is divisible by 3, so the query's own vector passes the filter, as do 200 of the 600
  // stored ids.
  if (c.filtered) search.admit = [](std::uint64_t id) { return id % 3 == 0; };
  const auto found = search_store(store, search);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->route, c.route) << c.name;
  ASSERT_EQ(found->hits.size(), 4u);
  if (c.filtered) {
    for (const auto& h : found->hits) EXPECT_EQ(h.id % 3, 0u);
  }
  search.exact = true;
  // Lower ranks are not compared, because an approximate index may order or choose them
  // differently from the scan.
  EXPECT_EQ(search_store(store, search)->hits.front().id, found->hits.front().id) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Routes, SearchRouteTest,
    ::testing::Values(RouteCase{"current_index", "cosine", std::nullopt, 0, true, false, SearchRoute::Index},
                      RouteCase{"caught_up_within_limit", "cosine", std::nullopt, 10, true, false, SearchRoute::Index},
                      RouteCase{"stale_beyond_limit", "cosine", std::nullopt, 11, true, false, SearchRoute::Exact},
                      RouteCase{"read_only_stale", "cosine", std::nullopt, 1, false, false, SearchRoute::Exact},
                      RouteCase{"other_metric_asked", "cosine", "euclidean", 0, true, false, SearchRoute::Exact},
                      RouteCase{"poincare_never_indexed", "poincare", std::nullopt, 0, true, false, SearchRoute::Exact},
                      RouteCase{"filtered_within_budget", "dot_product", std::nullopt, 0, true, true, SearchRoute::Index}),
    [](const auto& info) { return info.param.name; });

TEST(StoreSearchTest, RefusesBadQueriesAndAnswersNothingFromAnEmptyStore) {
  EmbeddingStore store = clustered_store(std::nullopt, 10);
  const std::vector<float> short_query(kStoreDim - 1, 1.0f);
  EXPECT_EQ(search_store(store, asking(short_query, 3)).error(),
            "vector_score(): query vector dimension 7 does not match embedding dimension 8");
  std::vector<float> nan_query(kStoreDim, 1.0f);
  nan_query[4] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(search_store(store, asking(nan_query, 3)).error(),
            "vector_score(): invalid query vector: vector coordinate 4 must be finite (got NaN)");
  const std::vector<float> query(kStoreDim, 1.0f);
  EXPECT_EQ(search_store(store, asking(query, 3, "Cosine")).error(), "Unknown metric 'Cosine'");
  // An empty store is no error: a valid query succeeds with zero hits.
  EmbeddingStore empty(kStoreDim);
  const auto none = search_store(empty, asking(query, 3));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->hits.empty());
}

}  // namespace
}  // namespace tessel::graph::embeddings
