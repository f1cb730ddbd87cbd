#include "graph/languages/cypher/statement/fused_ranking.hpp"

#include <set>
#include <span>

#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/ordering/top_k.hpp"
#include "graph/languages/cypher/executor/projection/return_clause.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

// What the RETURN keeps for the ORDER BY it was followed by: the names its keys read. A key that names an
// aliased column was written as that alias. The same names as for the replaced RETURN, so that the projected
// rows, and the memory ceiling they are held to, are the same too.
std::vector<std::string> names_carried_for_keys(const ReturnClause& ret, std::span<const FusedSortKey> keys) {
  std::set<std::string> names;
  for (const FusedSortKey& key : keys) {
    if (key.return_item && *key.return_item < ret.items.size() && ret.items[*key.return_item].alias) {
      names.insert(*ret.items[*key.return_item].alias);
      continue;
    }
    collect_variables(*key.expression, names);
  }
  return {names.begin(), names.end()};
}

// One sort key made ready for the rows: the column it takes its value from, or its folded expression.
struct RowKey {
  const std::string* column = nullptr;
  Expression folded;
};

Outcome<ResultSet> ranked_projection(const executor::CypherExecutor& ex, const ReturnClause& ret,
                                     std::span<const FusedSortKey> keys, std::uint64_t limit, ResultSet input) {
  auto projected =
      executor::projection::execute_return(ex, ret, std::move(input), names_carried_for_keys(ret, keys));
  if (!projected) return projected;
  ResultSet& rows = *projected;
  // The bounds the pipeline held the replaced RETURN's output to, before an ORDER BY ran over it.
  if (auto ok = executor::check_row_budget(ex.budget, rows.rows.size(), 0, "rows", "Return"); !ok)
    return executor::fail(std::move(ok.error()));
  if (auto ok = executor::check_materialised_bytes(ex.budget, executor::estimated_rows_bytes(rows.rows), "Return");
      !ok)
    return executor::fail(std::move(ok.error()));
  if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));

  std::vector<RowKey> row_keys(keys.size());
  std::vector<executor::ordering::SortKeySpec> specs;
  specs.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const FusedSortKey& key = keys[i];
    // The planner resolves a key to a RETURN item only among the items, whose columns follow them in order.
    if (key.return_item && *key.return_item < rows.columns.size()) row_keys[i].column = &rows.columns[*key.return_item];
    else row_keys[i].folded = executor::expression::fold_constants(ex, *key.expression);
    specs.push_back({key.ascending, key.nulls == NullsOrder::Last});
  }

  executor::ordering::TopKHeap heap(specs, limit);
  std::vector<Value> values(keys.size());
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    if (auto ok = executor::check_deadline_periodic(ex, r); !ok) return executor::fail(std::move(ok.error()));
    const ResultRow& row = rows.rows[r];
    for (std::size_t i = 0; i < row_keys.size(); ++i) {
      if (row_keys[i].column != nullptr) {
        const Value* cell = row.value(*row_keys[i].column);
        values[i] = cell != nullptr ? *cell : Value::null();
        continue;
      }
      auto value = executor::expression::evaluate_expression(ex, row_keys[i].folded, row);
      values[i] = value ? std::move(*value) : Value::null();
    }
    executor::ordering::top_k_heap_insert(heap, values, r, r);
  }
  const std::vector<executor::ordering::TopKEntry> kept =
      executor::ordering::top_k_sorted_output(std::move(heap.entries), specs);
  ResultSet out;
  out.columns = std::move(rows.columns);
  out.rows.reserve(kept.size());
  for (const executor::ordering::TopKEntry& entry : kept) out.rows.push_back(std::move(rows.rows[entry.payload]));
  return out;
}

}  // namespace

Outcome<ResultSet> execute_fused_order_by_top_k(const executor::CypherExecutor& ex, const fused::OrderByTopK& clause,
                                                ResultSet input) {
  return ranked_projection(ex, *clause.return_clause, clause.sort_keys, clause.limit, std::move(input));
}

Outcome<ResultSet> execute_fused_vector_score_top_k(const executor::CypherExecutor& ex,
                                                    const fused::VectorScoreTopK& clause, ResultSet input) {
  if (clause.non_null_only) {
    const Predicate scored{pred::IsNotNull{*clause.score_call}};
    auto kept = executor::expression::execute_where(ex, scored, std::move(input.rows));
    if (!kept) return executor::fail(std::move(kept.error()));
    input.rows = std::move(*kept);
  }
  std::optional<std::uint64_t> item;
  if (clause.score_item_index < clause.return_clause->items.size()) item = clause.score_item_index;
  const FusedSortKey key{*clause.score_call, !clause.descending,
                         clause.descending ? NullsOrder::First : NullsOrder::Last, item};
  return ranked_projection(ex, *clause.return_clause, std::span<const FusedSortKey>(&key, 1), clause.limit,
                           std::move(input));
}

Outcome<ResultSet> execute_fused_text_bm25_top_k(const executor::CypherExecutor& ex,
                                                 const fused::TextBm25TopK& clause, ResultSet input) {
  return ranked_projection(ex, *clause.return_clause, clause.sort_keys, clause.limit, std::move(input));
}

}  // namespace tessel::graph::languages::cypher::statement
