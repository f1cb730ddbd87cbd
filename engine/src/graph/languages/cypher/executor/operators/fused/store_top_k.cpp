/*
 * Reads a vector_score() call into plain query data, then ranks the slots of one store by it.
 * StoreScoring only refers to the store, the prepared query and the admitted mask, so all three
 * must outlive every ranking made with it. Each road scores through StoreScoring::hit and cuts
 * with select_top_k_hits, and an index's own distances never reach the result. The index roads
 * return nothing and put a reason in the report when they come up short, while the exact scan can
 * fail only by the deadline.
 */
#include "graph/languages/cypher/executor/operators/fused/store_top_k.hpp"

#include <algorithm>
#include <limits>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/scalar_functions/vector_score_arguments.hpp"
#include "graph/languages/cypher/parser/literal_constant.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using datatypes::ValueKind;
using executor::RetrievalReport;

namespace {

// The index's slots re-scored exactly, best first, cut to k.
std::vector<embeddings::VectorHit> rescored(const StoreScoring& scoring,
                                            std::span<const embeddings::SlotDistance> found, std::size_t k) {
  std::vector<embeddings::VectorHit> hits;
  hits.reserve(found.size());
  for (const auto& [slot, distance] : found) {
    // hit() does no bounds check, so a slot past the store's end must be dropped before it is
    // scored.
    if (slot >= scoring.store.slot_count()) continue;
    // An empty mask admits everything, so emptiness is tested before the mask is indexed.
    if (!scoring.admitted.empty() && !scoring.admitted[slot]) continue;
    hits.push_back(scoring.hit(slot));
  }
  embeddings::select_top_k_hits(hits, k);
  return hits;
}

}  // namespace

std::optional<ConstantVectorCall> constant_vector_call(const executor::CypherExecutor& ex,
                                                       const expr::FunctionCall& call) {
  // The arguments are the scored variable, the property, the query and up to two trailing ones.
  // The first is not examined here, and values[i] below holds args[i + 1].
  if (call.name != "vector_score" || call.distinct || call.args.size() < 3 || call.args.size() > 5) return std::nullopt;
  std::vector<Value> values;
  for (std::size_t i = 1; i < call.args.size(); ++i) {
    // Only literals go on to evaluation, which is why an empty row is enough for it.
    if (!literal_value_of(call.args[i])) return std::nullopt;
    auto value = executor::expression::evaluate_expression(ex, call.args[i], executor::ResultRow{});
    if (!value) return std::nullopt;
    values.push_back(std::move(*value));
  }
  if (!values[0].is(ValueKind::String) || !values[1].is(ValueKind::List)) return std::nullopt;
  ConstantVectorCall out;
  out.property = values[0].as_string();
  for (const Value& element : values[1].as_list()) {
    if (element.is(ValueKind::Int64)) out.query.push_back(static_cast<float>(element.as_int64()));
    else if (element.is(ValueKind::Float64)) out.query.push_back(static_cast<float>(element.as_float64()));
    else return std::nullopt;
  }
  // Tested after the narrowing to float, so a double such as 1e300, which becomes infinity as an
  // IEEE float, is refused too.
  if (embeddings::first_non_finite(out.query)) return std::nullopt;
  // At least two values exist by now, so for a three-argument call this span is merely empty.
  auto trailing = executor::scalar_functions::vector_score_trailing_arguments(std::span<const Value>(values).subspan(2));
  if (!trailing) return std::nullopt;
  out.metric = trailing->metric;
  out.exact = trailing->exact;
  return out;
}

std::optional<embeddings::VectorMetric> effective_metric(const embeddings::EmbeddingStore& store,
                                                         const std::optional<embeddings::VectorMetric>& metric) {
  // A metric named in the call wins outright; a stored metric that cannot be resolved matters only
  // when the call names none.
  if (metric) return *metric;
  auto resolved = embeddings::resolve_vector_metric(store.metric(), std::nullopt);
  if (!resolved) return std::nullopt;
  return *resolved;
}

embeddings::VectorHit StoreScoring::hit(std::uint32_t slot) const {
  const std::size_t dimension = store.dimension();
  // Vectors lie back to back by slot: with dimension 4, slot 3 covers floats 12 to 15. The slot
  // must be below slot_count().
  const auto vector = store.data().subspan(static_cast<std::size_t>(slot) * dimension, dimension);
  return {store.slot_ids()[slot],
          static_cast<double>(embeddings::score_prepared_query(prepared, vector, store.norms()[slot]))};
}

// The buffer is cut back to k whenever it grows past max(2k, 1024), so memory stays bounded by the limit.
executor::Outcome<std::vector<embeddings::VectorHit>> exact_store_top_k(const executor::CypherExecutor& ex,
                                                                        const StoreScoring& scoring, std::size_t k) {
  std::vector<embeddings::VectorHit> hits;
  const std::size_t flush = std::max<std::size_t>(2 * k, 1024);
  // The extra place is for the hit that trips the cut, which runs after the push: with k = 10 and
  // 5000 slots, 1025 places are reserved and the 1025th hit cuts the buffer to 10.
  hits.reserve(std::min(flush, scoring.store.slot_count()) + 1);
  for (std::size_t slot = 0; slot < scoring.store.slot_count(); ++slot) {
    if (auto ok = executor::check_deadline_periodic(ex, slot); !ok) return executor::fail(std::move(ok.error()));
    if (!scoring.admitted.empty() && !scoring.admitted[slot]) continue;
    hits.push_back(scoring.hit(static_cast<std::uint32_t>(slot)));
    // An early cut loses nothing, since a hit outside the best k of the slots seen so far cannot
    // be among the best k of them all.
    if (hits.size() > flush) embeddings::select_top_k_hits(hits, k);
  }
  embeddings::select_top_k_hits(hits, k);
  return hits;
}

// The index is asked for 4k candidates (at least its own beam) so that its approximate order still holds the
// best k.
std::optional<std::vector<embeddings::VectorHit>> index_store_top_k(const StoreScoring& scoring,
                                                                    const embeddings::HnswIndex& index,
                                                                    std::span<const float> query, std::size_t k,
                                                                    RetrievalReport& report) {
  const std::size_t n = scoring.store.slot_count();
  // The division guards 4 * k against wrapping round. With k = 10 this gives 40 candidates, or 25
  // in a store of 25 vectors.
  const std::size_t candidates = std::min(n, k > std::numeric_limits<std::size_t>::max() / 4
                                                 ? std::numeric_limits<std::size_t>::max()
                                                 : 4 * k);
  // The beam must be at least as wide as the number of candidates it has to hold.
  const std::size_t ef = std::max(candidates, index.params().ef_search);
  const auto found = index.search(query, embeddings::l2_norm(query), candidates, ef, scoring.store.data(),
                                  scoring.store.norms());
  auto hits = rescored(scoring, found, k);
  // An index that cannot reach k of its vectors would return fewer rows than the statement asks for.
  if (hits.size() < std::min(k, n)) {
    report.reason = "filtered_underfill";
    return std::nullopt;
  }
  return hits;
}

std::optional<std::vector<embeddings::VectorHit>> masked_index_store_top_k(const StoreScoring& scoring,
                                                                           const embeddings::HnswIndex& index,
                                                                           std::span<const float> query, std::size_t k,
                                                                           std::size_t admitted,
                                                                           RetrievalReport& report) {
  const std::size_t n = scoring.store.slot_count();
  // With k = 10 but only 3 admitted slots, 3 hits are a full answer.
  const std::size_t target = std::min({k, admitted, n});
  // With 500 admitted of 80000 vectors the budget is 10500 visits; with 500 of 1000 the sum is
  // 625, so the floor of 1024 applies.
  const std::size_t budget = std::max<std::size_t>(1024, admitted + n / 8);
  // The predicate refuses slots beyond the mask, so an empty mask admits nothing here, unlike in
  // the exact scan.
  const auto found = index.search_filtered(
      query, embeddings::l2_norm(query), target, std::nullopt, scoring.store.data(), scoring.store.norms(),
      [&](std::uint32_t slot, float) { return slot < scoring.admitted.size() && scoring.admitted[slot]; }, budget);
  if (!found) {
    report.reason = "exact_mask_visit_limit";
    return std::nullopt;
  }
  auto hits = rescored(scoring, *found, k);
  // The walk ended within its budget but still fell short, hence a reason of its own. An
  // `admitted` count above the mask's real one can also lead here.
  if (hits.size() < target) {
    report.reason = "exact_mask_unreached";
    return std::nullopt;
  }
  return hits;
}

}  // namespace tessel::graph::languages::cypher::statement
