#include "graph/languages/cypher/executor/operators/fused/vector_retrieval_route.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/scalar_functions/vector_score_arguments.hpp"
#include "graph/languages/cypher/parser/literal_constant.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using datatypes::ValueKind;
using executor::NodeIndex;
using executor::Outcome;
using executor::RetrievalReport;
namespace embeddings = graph::embeddings;

namespace {

// What a vector_score() call asks of the store, read before any row exists.
struct ConstantVectorCall {
  std::string property;
  std::vector<float> query;
  std::optional<embeddings::VectorMetric> metric;
  bool exact = false;
};

std::optional<ConstantVectorCall> constant_vector_call(const executor::CypherExecutor& ex,
                                                       const expr::FunctionCall& call) {
  if (call.name != "vector_score" || call.distinct || call.args.size() < 3 || call.args.size() > 5) return std::nullopt;
  std::vector<Value> values;
  for (std::size_t i = 1; i < call.args.size(); ++i) {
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
  if (embeddings::first_non_finite(out.query)) return std::nullopt;
  // A call the scalar function refuses is left to it, so each road refuses with one text.
  auto trailing = executor::scalar_functions::vector_score_trailing_arguments(std::span<const Value>(values).subspan(2));
  if (!trailing) return std::nullopt;
  out.metric = trailing->metric;
  out.exact = trailing->exact;
  return out;
}

// The metric the row-by-row scoring would use: the call's, else the store's, else cosine.
std::optional<embeddings::VectorMetric> effective_metric(const embeddings::EmbeddingStore& store,
                                                         const std::optional<embeddings::VectorMetric>& metric) {
  if (metric) return *metric;
  auto resolved = embeddings::resolve_vector_metric(store.metric(), std::nullopt);
  if (!resolved) return std::nullopt;
  return *resolved;
}

std::string stale_index_warning(std::string_view type, std::string_view property, std::uint64_t lag,
                                std::uint64_t limit) {
  std::string_view column = property;
  if (column.ends_with("_emb")) column.remove_suffix(4);
  return "vector index '" + std::string(type) + "." + std::string(property) + "' is behind its store by " +
         std::to_string(lag) + " vectors, over its auto_refresh_limit of " + std::to_string(limit) +
         " \u2014 this query was served by exact scan. Refresh with CALL db.node_embeddings.refresh_index({type: '" +
         std::string(type) + "', text_column: '" + std::string(column) + "'}) to restore the index path.";
}

// The store and the query as every scoring of this ranking reads them.
struct Scoring {
  const embeddings::EmbeddingStore& store;
  const embeddings::PreparedVectorQuery& prepared;
  // By slot: whether the statement sees the slot's node; empty when it sees every one.
  const std::vector<bool>& admitted;

  embeddings::VectorHit hit(std::uint32_t slot) const {
    const std::size_t dimension = store.dimension();
    const auto vector = store.data().subspan(static_cast<std::size_t>(slot) * dimension, dimension);
    return {store.slot_ids()[slot],
            static_cast<double>(embeddings::score_prepared_query(prepared, vector, store.norms()[slot]))};
  }
};

// Every admitted slot scored; the best k kept, equal scores by the smaller node id, which is the order the
// MATCH makes its rows in. The buffer is cut back to k whenever it grows past max(2k, 1024).
Outcome<std::vector<embeddings::VectorHit>> exact_top_k(const executor::CypherExecutor& ex, const Scoring& scoring,
                                                        std::size_t k) {
  std::vector<embeddings::VectorHit> hits;
  const std::size_t flush = std::max<std::size_t>(2 * k, 1024);
  hits.reserve(std::min(flush, scoring.store.slot_count()) + 1);
  for (std::size_t slot = 0; slot < scoring.store.slot_count(); ++slot) {
    if (auto ok = executor::check_deadline_periodic(ex, slot); !ok) return executor::fail(std::move(ok.error()));
    if (!scoring.admitted.empty() && !scoring.admitted[slot]) continue;
    hits.push_back(scoring.hit(static_cast<std::uint32_t>(slot)));
    if (hits.size() > flush) embeddings::select_top_k_hits(hits, k);
  }
  embeddings::select_top_k_hits(hits, k);
  return hits;
}

// The index's slots re-scored exactly, best first, cut to k.
std::vector<embeddings::VectorHit> rescored(const Scoring& scoring, std::span<const embeddings::SlotDistance> found,
                                            std::size_t k) {
  std::vector<embeddings::VectorHit> hits;
  hits.reserve(found.size());
  for (const auto& [slot, distance] : found) {
    if (slot >= scoring.store.slot_count()) continue;
    if (!scoring.admitted.empty() && !scoring.admitted[slot]) continue;
    hits.push_back(scoring.hit(slot));
  }
  embeddings::select_top_k_hits(hits, k);
  return hits;
}

// The index answer over every stored vector, or the reason it is not taken. The index is asked for 4k
// candidates (at least its own beam) so that its approximate order still holds the best k.
std::optional<std::vector<embeddings::VectorHit>> index_top_k(const Scoring& scoring, const embeddings::HnswIndex& index,
                                                              std::span<const float> query, std::size_t k,
                                                              RetrievalReport& report) {
  const std::size_t n = scoring.store.slot_count();
  const std::size_t candidates = std::min(n, k > std::numeric_limits<std::size_t>::max() / 4
                                                 ? std::numeric_limits<std::size_t>::max()
                                                 : 4 * k);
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

// The index answer over the admitted slots only, or the reason it is not taken.
std::optional<std::vector<embeddings::VectorHit>> masked_index_top_k(const Scoring& scoring,
                                                                     const embeddings::HnswIndex& index,
                                                                     std::span<const float> query, std::size_t k,
                                                                     std::size_t admitted, RetrievalReport& report) {
  const std::size_t n = scoring.store.slot_count();
  const std::size_t target = std::min({k, admitted, n});
  const std::size_t budget = std::max<std::size_t>(1024, admitted + n / 8);
  const auto found = index.search_filtered(
      query, embeddings::l2_norm(query), target, std::nullopt, scoring.store.data(), scoring.store.norms(),
      [&](std::uint32_t slot, float) { return slot < scoring.admitted.size() && scoring.admitted[slot]; }, budget);
  if (!found) {
    report.reason = "exact_mask_visit_limit";
    return std::nullopt;
  }
  auto hits = rescored(scoring, *found, k);
  if (hits.size() < target) {
    report.reason = "exact_mask_unreached";
    return std::nullopt;
  }
  return hits;
}

// Whether an admitted subset of m of the store's n vectors is worth a filtered index walk.
bool masked_index_pays(std::uint64_t m, std::uint64_t n) {
  const std::uint64_t threshold = temporal_vector_exact_max(std::getenv("TESSEL_TEMPORAL_VECTOR_EXACT_MAX"));
  const std::uint64_t denominator = std::max<std::uint64_t>(n, 1);
  // m <= n < 2^32 slots, so m * m does not overflow.
  const std::uint64_t share = (m * m + denominator - 1) / denominator;
  return share >= threshold;
}

}  // namespace

std::uint64_t temporal_vector_exact_max(const char* setting) {
  if (setting == nullptr) return kDefaultTemporalVectorExactMax;
  std::string_view text(setting);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return kDefaultTemporalVectorExactMax;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return kDefaultTemporalVectorExactMax;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return kDefaultTemporalVectorExactMax;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<Outcome<RoutedVectorTopK>> route_vector_top_k(const executor::CypherExecutor& ex, std::string_view label,
                                                            std::span<const NodeIndex> candidates,
                                                            const expr::FunctionCall& call, std::uint64_t k,
                                                            bool non_null_only) {
  if (ex.graph == nullptr || candidates.empty() || k == 0) return std::nullopt;
  const dir_graph::DirGraph& graph = *ex.graph;
  const auto asked = constant_vector_call(ex, call);
  if (!asked || !graph.embeddings.stores) return std::nullopt;
  const embeddings::EmbeddingStore* store = graph.embeddings.stores->node_store(label, asked->property);
  if (store == nullptr || store->slot_count() == 0 || store->dimension() != asked->query.size() ||
      store->slot_count() > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  const auto metric = effective_metric(*store, asked->metric);
  if (!metric) return std::nullopt;

  // A node that carries the label beside its own type is scored in its own type's store, not this one.
  if (graph.store.has_secondary_labels) {
    const auto carried = graph.store.secondary_labels.find(storage::InternedKey::from_name(label));
    if (carried != graph.store.secondary_labels.end() && !carried->second.empty()) return std::nullopt;
  }
  // The candidates split into those with a stored vector (their slots admitted) and those without, which
  // score null; both in row order.
  std::vector<bool> admitted(store->slot_count(), false);
  std::size_t admitted_count = 0;
  std::vector<NodeIndex> without_vector;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (auto ok = executor::check_deadline_periodic(ex, i); !ok) return Outcome<RoutedVectorTopK>(executor::fail(std::move(ok.error())));
    if (i > 0 && candidates[i] <= candidates[i - 1]) return std::nullopt;
    if (const auto slot = store->slot_of(candidates[i])) {
      admitted[*slot] = true;
      ++admitted_count;
    } else {
      without_vector.push_back(candidates[i]);
    }
  }
  const bool masked = admitted_count != store->slot_count();
  if (!masked) admitted.clear();

  RoutedVectorTopK out;
  out.report = RetrievalReport{asked->exact ? "exact" : "auto", "exact", std::nullopt,
                               std::string(label) + "." + asked->property};
  const std::size_t nulls =
      non_null_only ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(k, without_vector.size()));
  out.kept.assign(without_vector.begin(), without_vector.begin() + static_cast<std::ptrdiff_t>(nulls));
  const std::size_t scored_k = static_cast<std::size_t>(std::min<std::uint64_t>(k - nulls, admitted_count));
  if (scored_k == 0) {
    out.report.reason = "row_coverage";
    return Outcome<RoutedVectorTopK>(std::move(out));
  }

  const embeddings::PreparedVectorQuery prepared = embeddings::prepare_vector_query(asked->query, *metric);
  const Scoring scoring{*store, prepared, admitted};
  std::optional<std::vector<embeddings::VectorHit>> hits;
  if (asked->exact) {
    out.report.reason = masked ? "exact_mask" : "forced_exact";
  } else if (masked && !masked_index_pays(admitted_count, store->slot_count())) {
    out.report.reason = "exact_mask";
  } else if (auto read = store->read_current_hnsw(); !read) {
    if (masked) {
      out.report.reason = "exact_mask";
    } else if (store->has_index()) {
      out.report.reason = "stale_index";
      // Up to its limit a writer folds the changes in on its next search; past it only a refresh does.
      const std::uint64_t lag = store->pending_count();
      const std::uint64_t limit = store->tracker().auto_refresh_limit();
      if (lag > limit) ex.warnings->add(stale_index_warning(label, asked->property, lag, limit));
    } else {
      out.report.reason = "no_index";
    }
  } else if (*metric == embeddings::VectorMetric::Poincare || read->index().metric() != *metric) {
    out.report.reason = masked ? "exact_mask" : "metric_mismatch";
  } else {
    hits = masked ? masked_index_top_k(scoring, read->index(), asked->query, scored_k, admitted_count, out.report)
                  : index_top_k(scoring, read->index(), asked->query, scored_k, out.report);
    if (hits) {
      out.report.chosen = masked ? "hnsw_mask" : "hnsw";
      out.report.reason.reset();
    }
  }
  if (!hits) {
    auto exact = exact_top_k(ex, scoring, scored_k);
    if (!exact) return Outcome<RoutedVectorTopK>(executor::fail(std::move(exact.error())));
    hits = std::move(*exact);
  }
  for (const embeddings::VectorHit& hit : *hits) out.kept.push_back(static_cast<NodeIndex>(hit.id));
  std::sort(out.kept.begin(), out.kept.end());
  return Outcome<RoutedVectorTopK>(std::move(out));
}

}  // namespace tessel::graph::languages::cypher::statement
