/*
 * Prepares vector search benchmarks: it fills a graph with documents, indexes an embedding store
 * and turns a query vector into statement parameters. Setup failures abort the process, so no
 * benchmark runs on a half-built fixture.
 */
#include "support/vector_store_graph.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "datatypes/data_frame.hpp"
#include "graph/embeddings/hnsw_index.hpp"
#include "graph/embeddings/store_search.hpp"
#include "graph/mutation/node_batch.hpp"

namespace vantrel::bench {

using tessel::datatypes::Value;
namespace embeddings = tessel::graph::embeddings;

unsigned index_build_threads() {
  const char* text = std::getenv("VANTREL_BENCH_THREADS");
  // An unset or empty variable gives 2; "8" gives 8.
  return text == nullptr || *text == '\0' ? 2u : static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

void add_doc_nodes(tessel::graph::dir_graph::DirGraph& graph, std::size_t count) {
  std::vector<std::vector<Value>> rows;
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) rows.push_back({Value::string("d" + std::to_string(i))});
  auto frame = tessel::datatypes::DataFrame::from_rows({"id"}, std::move(rows));
  // Both failures here abort without a message, unlike the index build below.
  if (!frame) std::abort();
  if (!tessel::graph::mutation::add_nodes_batch(graph, std::move(*frame), "Doc", "id", "id", std::nullopt))
    std::abort();
}

void build_cosine_index(embeddings::EmbeddingStore& store, const char* what) {
  const auto start = std::chrono::steady_clock::now();
  // The seed is derived from the store and evaluated inside the timed span; the thread count comes
  // from the environment on each call.
  if (auto ok = embeddings::build_store_hnsw_index(store, embeddings::VectorMetric::Cosine, embeddings::HnswParams{},
                                                   embeddings::store_index_seed(store), index_build_threads());
      !ok) {
    std::fprintf(stderr, "index: %s\n", ok.error().c_str());
    std::abort();
  }
  std::fprintf(stderr, "%zu %s of %zu, index built in %.1f s\n", store.slot_count(), what, store.dimension(),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

tessel::param::QueryParams vector_query_param(const std::vector<float>& vector) {
  Value::List list;
  list.reserve(vector.size());
  // Widening float to double is exact, so the components keep their values.
  for (const float x : vector) list.push_back(Value::float64(static_cast<double>(x)));
  // The key is fixed, so a statement has to refer to the vector as $q.
  return {{"q", Value::list(std::move(list))}};
}

}  // namespace vantrel::bench
