#include "graph/languages/cypher/executor/operators/fused/retrieval_match.hpp"

#include "graph/languages/cypher/executor/operators/fused/fused_ranking.hpp"
#include "graph/languages/cypher/executor/operators/fused/node_scan_source.hpp"
#include "graph/languages/cypher/executor/operators/fused/text_bm25_short_road.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

// One node pattern with a name and one label, nothing else to test per node: every node the label's scan
// hands out is a row.
const NodePattern* single_label_node(const MatchClause& match) {
  if (match.patterns.size() != 1 || match.patterns.front().elements.size() != 1 || !match.path_assignments.empty() ||
      match.where_clause || match.limit_hint || match.distinct_node_hint || !match.node_anchors.empty())
    return nullptr;
  const NodePattern* node = scanned_node_pattern(match);
  if (node == nullptr || !node->variable || !node->node_type || !node->extra_labels.empty() || node->alt_labels ||
      node->properties || !node->label_params.empty())
    return nullptr;
  return node;
}

}  // namespace

std::optional<Outcome<ResultSet>> execute_retrieval_match(const executor::CypherExecutor& ex, const MatchClause& match,
                                                          const fused::TextBm25TopK& ranking) {
  const NodePattern* node = single_label_node(match);
  if (node == nullptr) return std::nullopt;
  const auto indexed = indexed_bm25_ranking(ex, ranking);
  if (!indexed || indexed->variable != *node->variable) return std::nullopt;
  // The nodes the MATCH would bind, in its order, under the ceilings it would be held to.
  auto candidates = fused_scan_candidates(ex, *node, "MATCH");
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

}  // namespace tessel::graph::languages::cypher::statement
