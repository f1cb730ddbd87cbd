/*
 * Computes window function items over a whole row set. Ordinary items are evaluated and bound into
 * the rows first; then each window item groups the row indices into partitions, sorts the indices
 * of each, and writes its values back through them, so the rows themselves never move. Last, each
 * row's projected list is cut down to the output columns and DISTINCT is applied. HAVING is left
 * to the caller.
 */
#include "graph/languages/cypher/executor/operators/projection/window_projection.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <numeric>

#include "graph/languages/cypher/executor/aggregation/aggregate_functions.hpp"
#include "graph/languages/cypher/executor/aggregation/distinct_rows.hpp"
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/ordering/sort_keys.hpp"
#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/value_to_string.hpp"

namespace tessel::graph::languages::cypher::executor::projection {

namespace {

Value value_or_null(const CypherExecutor& ex, const Expression& e, const ResultRow& row) {
  auto v = expression::evaluate_expression(ex, e, row);
  return v ? std::move(*v) : Value::null();
}

// The rows of each partition, partitions numbered by their first row. Keys are the values' texts joined by
// U+001F, so values of different kinds that read alike (1 and "1") share a partition.
std::vector<std::vector<std::size_t>> partitions(const CypherExecutor& ex, const expr::WindowFunction& window,
                                                 const std::vector<ResultRow>& rows) {
  std::vector<std::vector<std::size_t>> out;
  if (window.partition_by.empty()) {
    out.emplace_back(rows.size());
    std::iota(out.front().begin(), out.front().end(), std::size_t{0});
    return out;
  }
  hashing::FlatHashMap<std::string, std::size_t> index;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string key;
    for (std::size_t k = 0; k < window.partition_by.size(); ++k) {
      // Without the separator the key pairs ("a", "bc") and ("ab", "c") would both join to "abc".
      if (k > 0) key += '\x1f';
      key += value_to_string(value_or_null(ex, window.partition_by[k], rows[r]));
    }
    // out.size() is the number a new partition would take, so a fresh key must append its list at
    // once. Keys a, b, a give the partitions {0, 2} and {1}.
    const auto [at, fresh] = index.try_emplace(std::move(key), out.size());
    if (fresh) out.emplace_back();
    out[at->second].push_back(r);
  }
  return out;
}

// With no ORDER BY both lists are empty and compare equal, so a whole partition ties and rank and
// dense_rank give 1 throughout.
bool keys_equal(const std::vector<Value>& a, const std::vector<Value>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Value& x, const Value& y) { return x.eq(y); });
}

// Binds the item's value into every row of the input.
Status bind_window_values(const CypherExecutor& ex, const expr::WindowFunction& window, const std::string& column,
                          std::vector<ResultRow>& rows) {
  // Indexed by row, not by place in a partition, and filled before sorting so that the comparator
  // evaluates nothing.
  std::vector<std::vector<Value>> keys(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (const OrderItem& item : window.order_by) keys[r].push_back(value_or_null(ex, *item.expression, rows[r]));
  const auto specs = ordering::sort_key_specs(window.order_by);
  const bool ranking = window.name == "row_number" || window.name == "rank" || window.name == "dense_rank";
  Expression aggregate;
  // Any name other than the three ranking ones is computed as an ordinary aggregate call over the
  // partition.
  if (!ranking) aggregate = Expression{expr::FunctionCall{window.name, window.args, window.distinct}};
  for (std::vector<std::size_t>& part : partitions(ex, window, rows)) {
    // Each partition starts in input order, and the stable sort keeps that order among tied rows,
    // which settles their row_number.
    std::stable_sort(part.begin(), part.end(), [&](std::size_t a, std::size_t b) {
      return ordering::compare_sort_keys(keys[a], keys[b], specs) < 0;
    });
    if (!ranking) {
      std::vector<const ResultRow*> members;
      members.reserve(part.size());
      for (const std::size_t r : part) members.push_back(&rows[r]);
      auto value = aggregation::compute_aggregate(ex, aggregate, members);
      if (!value) return fail(std::move(value.error()));
      for (const std::size_t r : part) rows[r].bind_value(column, *value);
      continue;
    }
    // Order keys 10, 10, 20 give row_number 1, 2, 3, rank 1, 1, 3 and dense_rank 1, 1, 2. The
    // first row never counts as tied, so both counters leave 0 there.
    std::int64_t rank = 0;
    std::int64_t dense = 0;
    for (std::size_t i = 0; i < part.size(); ++i) {
      const bool tied = i > 0 && keys_equal(keys[part[i]], keys[part[i - 1]]);
      if (!tied) {
        rank = static_cast<std::int64_t>(i) + 1;
        ++dense;
      }
      const std::int64_t value = window.name == "row_number" ? static_cast<std::int64_t>(i) + 1
                                 : window.name == "rank"     ? rank
                                                             : dense;
      rows[part[i]].bind_value(column, Value::int64(value));
    }
  }
  return {};
}

}  // namespace

Outcome<ResultSet> execute_window_projection(const CypherExecutor& ex, const ProjectionParts& clause, ResultSet input) {
  ResultSet out;
  for (const ReturnItem& item : clause.items) out.columns.push_back(return_item_column_name(item));
  out.rows = std::move(input.rows);
  // The columns are already named, so an empty result still carries its header.
  if (out.rows.empty()) return out;

  // Ordinary items first, so that partition and order keys may name their aliases.
  std::vector<std::pair<std::size_t, Expression>> ordinary;
  for (std::size_t i = 0; i < clause.items.size(); ++i)
    if (clause.items[i].expression.as<expr::WindowFunction>() == nullptr)
      ordinary.emplace_back(i, expression::fold_constants(ex, clause.items[i].expression));
  std::uint64_t step = 0;
  for (ResultRow& row : out.rows) {
    if (auto ok = check_deadline_periodic(ex, step++); !ok) return fail(std::move(ok.error()));
    for (const auto& [i, folded] : ordinary) {
      auto v = expression::evaluate_expression(ex, folded, row);
      if (!v) return fail(std::move(v.error()));
      row.bind_value(out.columns[i], std::move(*v));
    }
  }
  // Items run in written order and their values stay in the rows.
  for (std::size_t i = 0; i < clause.items.size(); ++i) {
    const auto* window = clause.items[i].expression.as<expr::WindowFunction>();
    if (window == nullptr) continue;
    if (auto ok = bind_window_values(ex, *window, out.columns[i], out.rows); !ok) return fail(std::move(ok.error()));
  }

  // Each row keeps exactly the columns, in column order.
  for (ResultRow& row : out.rows) {
    NameList<Value> projected;
    projected.reserve(out.columns.size());
    for (const std::string& column : out.columns) {
      // A repeated name is bound once; its value was moved out of the old list the first time.
      if (projected.find(column) != nullptr) continue;
      if (Value* v = row.projected.find(column)) projected.bind(column, std::move(*v));
    }
    row.projected = std::move(projected);
  }
  // Duplicates are dropped after the window values exist, so an unpartitioned row_number item
  // leaves none to drop.
  if (clause.distinct) aggregation::drop_duplicate_rows(out.rows, out.columns);
  return out;
}

}  // namespace tessel::graph::languages::cypher::executor::projection
