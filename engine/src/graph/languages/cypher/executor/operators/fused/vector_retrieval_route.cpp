/*
 * Answers a vector top-k from the label's embedding store in one pass over the candidates.
 * route_vector_top_k first declines with nullopt whatever it can't serve, then maps candidates to
 * store slots, gives places to those without a vector, and fills the rest by an index walk or an
 * exact scan. The branch that rules the index out leaves its reason in the report, and an unset
 * hits sends control to the exact scan. The kept nodes go back in node order, not score order, so
 * ranking them is left to the caller.
 */
#include "graph/languages/cypher/executor/operators/fused/vector_retrieval_route.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/languages/cypher/executor/operators/fused/store_top_k.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::NodeIndex;
using executor::Outcome;
using executor::RetrievalReport;
namespace embeddings = graph::embeddings;

namespace {

std::string stale_index_warning(std::string_view type, std::string_view property, std::uint64_t lag,
                                std::uint64_t limit) {
  std::string_view column = property;
  // The refresh call in the message names the text column, so the property title_emb is shown as
  // title; a property without the suffix is shown unchanged.
  if (column.ends_with("_emb")) column.remove_suffix(4);
  return "vector index '" + std::string(type) + "." + std::string(property) + "' is behind its store by " +
         std::to_string(lag) + " vectors, over its auto_refresh_limit of " + std::to_string(limit) +
         " \u2014 this query was served by exact scan. Refresh with CALL db.node_embeddings.refresh_index({type: '" +
         std::string(type) + "', text_column: '" + std::string(column) + "'}) to restore the index path.";
}

// Whether an admitted subset of m of the store's n vectors is worth a filtered index walk.
bool masked_index_pays(std::uint64_t m, std::uint64_t n) {
  // The setting is read on each call rather than cached. With the default of 1500 and n = 10000, m
  // = 3000 gives a share of 900 and is scanned, while m = 4000 gives 1600 and may use the index.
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
  // Only one sign is dropped: a lone + leaves empty text and a second + is no digit, so both give
  // the default.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return kDefaultTemporalVectorExactMax;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return kDefaultTemporalVectorExactMax;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With
    // 1844674407370955161 read so far, a next digit of 5 still fits the 64-bit maximum and 6 does
    // not.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return kDefaultTemporalVectorExactMax;
    value = value * 10 + digit;
  }
  // Zero is a valid setting: every masked share then reaches the threshold, so size alone never
  // rules the index out.
  return value;
}

std::optional<Outcome<RoutedVectorTopK>> route_vector_top_k(const executor::CypherExecutor& ex, std::string_view label,
                                                            std::span<const NodeIndex> candidates,
                                                            const expr::FunctionCall& call, std::uint64_t k,
                                                            bool non_null_only) {
  if (ex.graph == nullptr || candidates.empty() || k == 0) return std::nullopt;
  const dir_graph::DirGraph& graph = *ex.graph;
  const auto asked = constant_vector_call(ex, call);
  if (!asked || !graph_embedding_stores(graph)) return std::nullopt;
  const embeddings::EmbeddingStore* store = graph_embedding_stores(graph)->node_store(label, asked->property);
  // A query of the wrong dimension is declined rather than failed here, so that the row-by-row
  // scoring reports it. The slot limit is what keeps m * m in masked_index_pays within 64 bits.
  if (store == nullptr || store->slot_count() == 0 || store->dimension() != asked->query.size() ||
      store->slot_count() > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  const auto metric = effective_metric(*store, asked->metric);
  if (!metric) return std::nullopt;

  // A node that carries the label beside its own type is scored in its own type's store, not this one.
  if (graph_has_secondary_labels(graph)) {
    const auto carried = graph_secondary_labels(graph).find(storage::InternedKey::from_name(label));
    if (carried != graph_secondary_labels(graph).end() && !carried->second.empty()) return std::nullopt;
  }
  // The candidates split into those with a stored vector (their slots admitted) and those without, which
  // score null; both in row order.
  std::vector<bool> admitted(store->slot_count(), false);
  std::size_t admitted_count = 0;
  std::vector<NodeIndex> without_vector;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (auto ok = executor::check_deadline_periodic(ex, i); !ok) return Outcome<RoutedVectorTopK>(executor::fail(std::move(ok.error())));
    // The count of admitted slots and the final sort both rely on strictly increasing candidates.
    // A list such as 4, 7, 7 is declined at its third entry, because the repeat would count one
    // slot twice.
    if (i > 0 && candidates[i] <= candidates[i - 1]) return std::nullopt;
    if (const auto slot = store->slot_of(candidates[i])) {
      admitted[*slot] = true;
      ++admitted_count;
    } else {
      without_vector.push_back(candidates[i]);
    }
  }
  // When the candidates reach every slot there is nothing to filter, and the emptied vector is
  // passed on in place of a mask.
  const bool masked = admitted_count != store->slot_count();
  if (!masked) admitted.clear();

  RoutedVectorTopK out;
  out.report = RetrievalReport{asked->exact ? "exact" : "auto", "exact", std::nullopt,
                               std::string(label) + "." + asked->property};
  // Candidates without a vector take their places first, earliest nodes first. With k = 10 and
  // three of them, three are kept and seven places remain for scored nodes.
  const std::size_t nulls =
      non_null_only ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(k, without_vector.size()));
  out.kept.assign(without_vector.begin(), without_vector.begin() + static_cast<std::ptrdiff_t>(nulls));
  const std::size_t scored_k = static_cast<std::size_t>(std::min<std::uint64_t>(k - nulls, admitted_count));
  // Reached when the null rows fill k or no candidate has a vector. The result may be empty, yet
  // it is an answer and not a decline; kept is already ascending, so no sort is needed.
  if (scored_k == 0) {
    out.report.reason = "row_coverage";
    return Outcome<RoutedVectorTopK>(std::move(out));
  }

  const embeddings::PreparedVectorQuery prepared = embeddings::prepare_vector_query(asked->query, *metric);
  const StoreScoring scoring{*store, prepared, admitted};
  std::optional<std::vector<embeddings::VectorHit>> hits;
  if (asked->exact) {
    out.report.reason = masked ? "exact_mask" : "forced_exact";
  } else if (masked && !masked_index_pays(admitted_count, store->slot_count())) {
    // Decided before the index is read, so a subset too small for a filtered walk never asks for
    // it.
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
    // The walk may return nothing. The report is then not marked as served by the index, and the
    // exact scan below answers instead.
    hits = masked ? masked_index_store_top_k(scoring, read->index(), asked->query, scored_k, admitted_count, out.report)
                  : index_store_top_k(scoring, read->index(), asked->query, scored_k, out.report);
    if (hits) {
      out.report.chosen = masked ? "hnsw_mask" : "hnsw";
      out.report.reason.reset();
    }
  }
  if (!hits) {
    auto exact = exact_store_top_k(ex, scoring, scored_k);
    if (!exact) return Outcome<RoutedVectorTopK>(executor::fail(std::move(exact.error())));
    hits = std::move(*exact);
  }
  for (const embeddings::VectorHit& hit : *hits) out.kept.push_back(static_cast<NodeIndex>(hit.id));
  // Null rows and hits were appended as two runs, so they are merged into row order here: a null
  // row 8 with hits 12 and 3 becomes 3, 8, 12.
  std::sort(out.kept.begin(), out.kept.end());
  return Outcome<RoutedVectorTopK>(std::move(out));
}

}  // namespace tessel::graph::languages::cypher::statement
