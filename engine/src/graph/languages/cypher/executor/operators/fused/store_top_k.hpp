#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/embeddings/embedding_store.hpp"
#include "graph/embeddings/hnsw_index.hpp"
#include "graph/embeddings/vector_metric.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/retrieval_report.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The k best vectors of one embedding store for a constant query, as the vector top-k roads of the retrieval
// driver ask for them: every admitted vector scored exactly, or the store's HNSW index asked for 4k candidates
// that are then scored exactly, so that a score is the same whichever road found it.
namespace tessel::graph::languages::cypher::statement {

// What a vector_score() call asks of a store, read before any row exists.
struct ConstantVectorCall {
  std::string property;
  std::vector<float> query;
  std::optional<embeddings::VectorMetric> metric;
  bool exact = false;
};

// Nothing when an argument after the first is not a literal, the property is not text, the query is not a
// finite list of numbers, or the trailing arguments are ones the scalar function refuses: such a call is left
// to the row-by-row scoring, so that each road refuses with one text.
std::optional<ConstantVectorCall> constant_vector_call(const executor::CypherExecutor& ex,
                                                       const expr::FunctionCall& call);

// The metric the row-by-row scoring would use: the call's, else the store's, else cosine; nothing for a
// stored metric the scoring refuses.
std::optional<embeddings::VectorMetric> effective_metric(const embeddings::EmbeddingStore& store,
                                                         const std::optional<embeddings::VectorMetric>& metric);

// The store and the query as every scoring of one ranking reads them.
struct StoreScoring {
  const embeddings::EmbeddingStore& store;
  const embeddings::PreparedVectorQuery& prepared;
  // By slot: whether the statement sees the slot's entity; empty when it sees every one.
  const std::vector<bool>& admitted;

  embeddings::VectorHit hit(std::uint32_t slot) const;
};

// Every admitted slot scored; the best k kept, equal scores by the smaller entity id. Fails only with the
// statement deadline.
executor::Outcome<std::vector<embeddings::VectorHit>> exact_store_top_k(const executor::CypherExecutor& ex,
                                                                        const StoreScoring& scoring, std::size_t k);

// The index answer over every stored vector; nothing, with the reason "filtered_underfill" in the report, when
// the index reaches fewer than min(k, stored vectors) of them.
std::optional<std::vector<embeddings::VectorHit>> index_store_top_k(const StoreScoring& scoring,
                                                                    const embeddings::HnswIndex& index,
                                                                    std::span<const float> query, std::size_t k,
                                                                    executor::RetrievalReport& report);

// The index answer over the `admitted` slots only, walked within a visit budget of max(1024, m + n / 8);
// nothing, with the reason in the report, when the walk stops at the budget or finds fewer than
// min(k, m, n) of them.
std::optional<std::vector<embeddings::VectorHit>> masked_index_store_top_k(const StoreScoring& scoring,
                                                                           const embeddings::HnswIndex& index,
                                                                           std::span<const float> query, std::size_t k,
                                                                           std::size_t admitted,
                                                                           executor::RetrievalReport& report);

}  // namespace tessel::graph::languages::cypher::statement
