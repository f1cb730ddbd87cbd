#include "graph/languages/cypher/executor/operators/fused/retrieval_match.hpp"

#include <algorithm>

#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/ordering/top_k.hpp"

#include "graph/languages/cypher/executor/operators/fused/fused_ranking.hpp"
#include "graph/languages/cypher/executor/operators/fused/node_scan_source.hpp"
#include "graph/languages/cypher/executor/operators/fused/relationship_retrieval_route.hpp"
#include "graph/languages/cypher/executor/operators/fused/text_bm25_short_road.hpp"
#include "graph/languages/cypher/executor/operators/fused/vector_retrieval_route.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;
using datatypes::Value;

namespace {

// One node pattern with a name and one label, nothing else to test per node: every node the label's scan
// hands out is a row. (The MATCH a retrieval ranks narrows none of its rows: the planner moved nothing into it.)
const NodePattern* single_label_node(const MatchParts& match) {
  if (match.patterns.size() != 1 || match.patterns.front().elements.size() != 1 || !match.path_assignments.empty() ||
      match.where != nullptr)
    return nullptr;
  const NodePattern* node = scanned_node_pattern(match);
  if (node == nullptr || !node->variable || !node->node_type || !node->extra_labels.empty() || node->alt_labels ||
      node->properties || !node->label_params.empty())
    return nullptr;
  return node;
}

// A view retrieval cannot be limited to (a range over a graph on disk) leaves the statement to the
// clause-by-clause road.
bool valid_time_candidates_available(const executor::CypherExecutor& ex) {
  const bool valid_time = ex.valid_time->filter() != nullptr || ex.valid_time->instant();
  return !valid_time || pattern::retrieval_valid_time_mask(ex).has_value();
}

}  // namespace

std::optional<Outcome<ResultSet>> execute_retrieval_match(const executor::CypherExecutor& ex, const MatchParts& match,
                                                          const fused::TextBm25TopK& ranking) {
  const NodePattern* node = single_label_node(match);
  if (node == nullptr) return std::nullopt;
  const auto indexed = indexed_bm25_ranking(ex, ranking);
  if (!indexed || indexed->variable != *node->variable) return std::nullopt;
  if (!valid_time_candidates_available(ex)) return std::nullopt;
  // The nodes the MATCH would bind, in its order, under the ceilings it would be held to.
  auto candidates = fused_scan_candidates(ex, *node, {}, "MATCH");
  if (!candidates) return Outcome<ResultSet>(executor::fail(std::move(candidates.error())));
  auto kept = indexed_bm25_kept_positions(ex, *indexed, *candidates, ranking.limit);
  if (!kept) return Outcome<ResultSet>(executor::fail(std::move(kept.error())));
  if (!*kept) return std::nullopt;
  ResultSet rows;
  rows.rows.reserve((*kept)->size());
  for (const std::size_t position : **kept) {
    ResultRow row;
    row.bind_node(*node->variable, (*candidates)[position]);
    rows.rows.push_back(std::move(row));
  }
  return rank_text_bm25_rows(ex, ranking, std::move(rows));
}

std::optional<Outcome<ResultSet>> execute_vector_retrieval_match(const executor::CypherExecutor& ex,
                                                                 const MatchParts& match,
                                                                 const fused::VectorScoreTopK& ranking) {
  const bool valid_time = ex.valid_time->filter() != nullptr || ex.valid_time->instant();
  // Relationships are ranked only where every one the pattern meets is visible: without valid time.
  if (!valid_time && match.patterns.size() == 1 && match.patterns.front().elements.size() == 3)
    return execute_relationship_retrieval_match(ex, match, ranking);
  const NodePattern* node = single_label_node(match);
  if (node == nullptr || ex.graph == nullptr || !ranking.descending || ranking.limit == 0) return std::nullopt;
  if (!valid_time_candidates_available(ex)) return std::nullopt;
  const auto* call = ranking.score_call->as<expr::FunctionCall>();
  if (call == nullptr || call->name != "vector_score" || call->distinct || call->args.empty()) return std::nullopt;
  const auto* variable = call->args[0].as<expr::Variable>();
  if (variable == nullptr || variable->name != *node->variable ||
      !ranked_items_cannot_fail(*ranking.projection, ranking.score_item_index, variable->name))
    return std::nullopt;
  // The nodes the MATCH binds: under valid time only those valid at the statement's instant.
  auto candidates = fused_scan_candidates(ex, *node, {}, "MATCH");
  if (!candidates) return Outcome<ResultSet>(executor::fail(std::move(candidates.error())));
  const Expression folded_call = executor::expression::fold_constants(ex, *ranking.score_call);
  if (const auto* folded = folded_call.as<expr::FunctionCall>()) {
    if (auto routed = route_vector_top_k(ex, *node->node_type, *candidates, *folded, ranking.limit,
                                         ranking.non_null_only)) {
      if (!*routed) return Outcome<ResultSet>(executor::fail(std::move(routed->error())));
      ex.retrieval_diagnostics->push(std::move((*routed)->report));
      ResultSet rows;
      rows.rows.reserve((*routed)->kept.size());
      for (const NodeIndex kept : (*routed)->kept) {
        ResultRow made;
        made.bind_node(*node->variable, kept);
        rows.rows.push_back(std::move(made));
      }
      return rank_vector_score_rows(ex, ranking, std::move(rows));
    }
  }
  if (valid_time) return std::nullopt;

  // The key the ordinary ranking sorts by: descending, nulls first. A score that fails to evaluate fails the
  // statement where the ordinary road evaluates it as a RETURN item or in the non-null test, and sorts as null
  // where it is only the ORDER BY key.
  const bool failure_fails = ranking.non_null_only || ranking.score_item_index < ranking.projection->items.size();
  const Expression folded = executor::expression::fold_constants(ex, *ranking.score_call);
  executor::ordering::TopKHeap heap({executor::ordering::SortKeySpec{false, false}}, ranking.limit);
  std::vector<Value> key(1);
  ResultRow row;
  for (std::size_t i = 0; i < candidates->size(); ++i) {
    if (auto ok = executor::check_deadline_periodic(ex, i); !ok) return Outcome<ResultSet>(executor::fail(std::move(ok.error())));
    row.bind_node(*node->variable, (*candidates)[i]);
    auto score = executor::expression::evaluate_expression(ex, folded, row);
    if (!score && failure_fails) return Outcome<ResultSet>(executor::fail(std::move(score.error())));
    key[0] = score ? std::move(*score) : Value::null();
    if (ranking.non_null_only && key[0].is_null()) continue;
    executor::ordering::top_k_heap_insert(heap, key, i, i);
  }
  std::vector<std::uint64_t> kept;
  kept.reserve(heap.entries.size());
  for (const executor::ordering::TopKEntry& entry : heap.entries) kept.push_back(entry.payload);
  std::sort(kept.begin(), kept.end());
  ResultSet rows;
  rows.rows.reserve(kept.size());
  for (const std::uint64_t position : kept) {
    ResultRow made;
    made.bind_node(*node->variable, (*candidates)[position]);
    rows.rows.push_back(std::move(made));
  }
  return execute_fused_vector_score_top_k(ex, ranking, std::move(rows));
}

}  // namespace tessel::graph::languages::cypher::statement
