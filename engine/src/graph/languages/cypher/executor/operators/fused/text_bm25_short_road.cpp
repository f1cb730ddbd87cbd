#include "graph/languages/cypher/executor/operators/fused/text_bm25_short_road.hpp"

#include <algorithm>
#include <shared_mutex>

#include "graph/algorithms/text_index/bm25_top_k.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/operators/fused/node_scan_source.hpp"
#include "graph/languages/cypher/executor/scalar_functions/retrieval_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_bm25_valid_time.hpp"
#include "graph/languages/cypher/parser/literal_constant.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::ValueKind;
using executor::NodeIndex;
using executor::Outcome;
namespace text_index = algorithms::text_index;

namespace {

// The constant string an argument is written as; none for anything else, a null included.
std::optional<std::string> constant_string(const executor::CypherExecutor& ex, const Expression& argument) {
  if (!literal_value_of(argument)) return std::nullopt;
  auto value = executor::expression::evaluate_expression(ex, argument, executor::ResultRow{});
  if (!value || !value->is(ValueKind::String)) return std::nullopt;
  return value->as_string();
}

// An item the ordinary road would project for every row, where the short road projects only the kept ones:
// it must be one that no row can fail, so that leaving rows out changes nothing but the work.
bool projects_without_failing(const Expression& e, std::span<const std::string_view> variables) {
  if (e.as<expr::Variable>() != nullptr || e.as<expr::Literal>() != nullptr) return true;
  const auto* access = e.as<expr::PropertyAccess>();
  return access != nullptr && std::find(variables.begin(), variables.end(), access->variable) != variables.end();
}

std::optional<std::string> node_type_name(const dir_graph::DirGraph& graph, NodeIndex node) {
  if (const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), node)) {
    if (auto name = graph_interner(graph).try_resolve(record->node_type)) return std::string(*name);
    return std::nullopt;
  }
  auto found = storage::node_type_and_id(graph_backend(graph), node, graph_interner(graph));
  if (!found) return std::nullopt;
  return std::move(found->first);
}

using Kept = std::optional<std::vector<std::size_t>>;

}  // namespace

bool ranked_items_cannot_fail(const StepProjection& ret, std::uint64_t score_item_index, std::string_view variable) {
  return ranked_items_cannot_fail(ret, score_item_index, std::span<const std::string_view>(&variable, 1));
}

bool ranked_items_cannot_fail(const StepProjection& ret, std::uint64_t score_item_index,
                              std::span<const std::string_view> variables) {
  if (ret.distinct) return false;
  for (std::size_t i = 0; i < ret.items.size(); ++i) {
    if (i != score_item_index && !projects_without_failing(ret.items[i].expression, variables)) return false;
  }
  return true;
}

std::optional<IndexedBm25Ranking> indexed_bm25_ranking(const executor::CypherExecutor& ex,
                                                       const fused::TextBm25TopK& clause) {
  if (ex.graph == nullptr || clause.limit == 0 || clause.sort_keys.size() != 1) return std::nullopt;
  const FusedSortKey& key = clause.sort_keys.front();
  if (key.ascending) return std::nullopt;
  const std::vector<ReturnItem>& items = clause.projection->items;
  const bool scored_item = clause.score_item_index < items.size();
  if (scored_item ? key.return_item != clause.score_item_index
                  : (key.return_item || *key.expression != *clause.score_call))
    return std::nullopt;
  const auto* call = clause.score_call->as<expr::FunctionCall>();
  if (call == nullptr || call->name != "text_bm25" || call->distinct || call->args.size() != 3) return std::nullopt;
  const auto* variable = call->args[0].as<expr::Variable>();
  if (variable == nullptr || !ranked_items_cannot_fail(*clause.projection, clause.score_item_index, variable->name))
    return std::nullopt;
  auto column = constant_string(ex, call->args[1]);
  auto query = constant_string(ex, call->args[2]);
  if (!column || !query) return std::nullopt;
  return IndexedBm25Ranking{variable->name, std::move(*column), std::move(*query)};
}

Outcome<Kept> indexed_bm25_kept_positions(const executor::CypherExecutor& ex, const IndexedBm25Ranking& ranking,
                                          std::span<const NodeIndex> nodes, std::uint64_t k) {
  if (nodes.empty() || k == 0) return Kept();
  const dir_graph::DirGraph& graph = *ex.graph;
  const text_index::TextIndexes* indexes = graph_text_indexes(graph);
  if (indexes == nullptr) return Kept();
  const auto type = node_type_name(graph, nodes.front());
  if (!type) return Kept();
  const text_index::TextIndex* index = text_index::find_text_index(indexes->nodes, *type, ranking.column);
  // A stale index scores what it held at its build, which the ordinary road reports with a warning.
  if (index == nullptr || executor::scalar_functions::node_text_index_delta(graph, *index) != 0) return Kept();
  // Under valid time the collection is the documents valid at the statement's instant: their statistics
  // score, and only they may be kept. A filter the scorer refuses (a range) is the row-by-row road's to report.
  auto point = executor::scalar_functions::scorer_valid_time_point(ex, false, *type);
  if (!point) return Kept();
  const std::shared_ptr<const pattern::RowFilter> filter = std::move(*point);
  const auto admits = [&](std::uint32_t slot) { return pattern::filter_admits_node(*filter, graph, slot); };

  std::shared_lock held(index->lock);
  const text_index::TextIndexBody& body = index->body;
  const text_index::Bm25Query query = executor::scalar_functions::admitted_bm25_query(
      ex, filter.get(), body, ranking.query, *type, ranking.column, false, index->generation.load());
  const std::uint64_t documents = query.admitted.value_or(body.documents.size());
  if (documents != nodes.size() || k > nodes.size()) return Kept();
  // Rows and documents are the same set once the rows are distinct nodes of the type, every admitted document
  // is one of them and their counts agree. Both walks read their lists in memory order: the rows' nodes marked
  // in a bitmap, then the documents looked up in it, rather than each row looked up in the document map.
  const NodeTypeTest of_type(graph, *type);
  std::vector<bool> is_row(static_cast<std::size_t>(nodes.back()) + 1, false);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (auto ok = executor::check_deadline_periodic(ex, i); !ok) return executor::fail(std::move(ok.error()));
    if (i > 0 && nodes[i] <= nodes[i - 1]) return Kept();
    if (!of_type(nodes[i])) return Kept();
    is_row[nodes[i]] = true;
  }
  std::uint64_t walked = 0;
  for (const auto& entry : body.documents) {
    if (auto ok = executor::check_deadline_periodic(ex, walked++); !ok) return executor::fail(std::move(ok.error()));
    if (filter != nullptr && !admits(entry.first)) continue;
    if (entry.first >= is_row.size() || !is_row[entry.first]) return Kept();
  }
  const std::vector<text_index::Bm25Hit> hits =
      filter == nullptr ? text_index::bm25_top_k(body, query, k) : text_index::bm25_top_k(body, query, k, admits);
  held.unlock();

  std::vector<std::size_t> kept;
  kept.reserve(static_cast<std::size_t>(k));
  for (const text_index::Bm25Hit& hit : hits) {
    // A matching document outranks every other only while its score is above theirs, which are 0.
    if (!(hit.score > 0)) return Kept();
    kept.push_back(static_cast<std::size_t>(std::lower_bound(nodes.begin(), nodes.end(), hit.slot) - nodes.begin()));
  }
  std::sort(kept.begin(), kept.end());
  // The rows without a query term all score 0 and tie: the first of them in row order fill up to k.
  const std::size_t matched = kept.size();
  for (std::size_t position = 0; kept.size() < k && position < nodes.size(); ++position) {
    if (!std::binary_search(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(matched), position))
      kept.push_back(position);
  }
  if (kept.size() < k) return Kept();
  std::sort(kept.begin(), kept.end());
  return Kept(std::move(kept));
}

}  // namespace tessel::graph::languages::cypher::statement
