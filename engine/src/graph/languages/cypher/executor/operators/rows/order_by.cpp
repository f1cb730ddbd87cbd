/*
 * Sorts rows in three passes: each row's keys are evaluated into a side table, a permutation of
 * row numbers is sorted by those keys, and the rows are moved into that order. Only the key pass
 * may be spread over the pool. The row set's other fields pass through untouched.
 */
#include "graph/languages/cypher/executor/operators/rows/order_by.hpp"

#include <algorithm>
#include <numeric>

#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/ordering/sort_keys.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/executor/row_region.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

Outcome<ResultSet> execute_order_by(const executor::CypherExecutor& ex, const std::vector<OrderItem>& items,
                                    ResultSet input) {
  if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));
  std::vector<Expression> keys;
  keys.reserve(items.size());
  for (const OrderItem& item : items) keys.push_back(executor::expression::fold_constants(ex, *item.expression));
  // The keys are bound once for every row, the pool's workers' included.
  std::vector<const Expression*> key_addresses;
  key_addresses.reserve(keys.size());
  // These addresses point into `keys`, so that vector must not grow or move while `bound` is in
  // use.
  for (const Expression& key : keys) key_addresses.push_back(&key);
  const auto bound = executor::expression::bind_for_rows(ex, key_addresses, input.rows.size());
  // A key that fails to evaluate sorts as null.
  std::vector<std::vector<Value>> key_rows(input.rows.size());
  const bool shared_out = executor::permitted_rows_go_parallel(ex, input.rows.size(), executor::kParallelSortKeyRows);
  auto computed = executor::run_row_region(ex, input.rows.size(), shared_out, [&](std::size_t i) -> executor::Status {
    // The rows and the keys computed so far hold node and edge numbers and owned values: on this thread
    // alone, each row is a release point.
    if (!shared_out && ex.record_release != nullptr) ex.record_release->at_release_point();
    const executor::expression::BoundReadScope scope(&bound);
    // Slot i belongs to row i alone and the outer vector already has its full size, so workers
    // never touch a shared element.
    std::vector<Value>& values = key_rows[i];
    values.reserve(keys.size());
    for (const Expression& key : keys) {
      auto v = executor::expression::evaluate_expression(ex, key, input.rows[i]);
      values.push_back(v ? std::move(*v) : Value::null());
    }
    // The body reports success even when a key failed, so an error in `computed` comes from the
    // region itself.
    return {};
  });
  if (!computed) return executor::fail(std::move(computed.error()));
  const auto specs = executor::ordering::sort_key_specs(items);
  std::vector<std::size_t> order(input.rows.size());
  // Row numbers are sorted instead of rows: ascending keys 3, 1, 2 turn 0, 1, 2 into 1, 2, 0.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return executor::ordering::compare_sort_keys(key_rows[a], key_rows[b], specs) < 0;
  });
  std::vector<ResultRow> sorted;
  sorted.reserve(order.size());
  // Each row number occurs once in `order`, so no row is moved from twice.
  for (const std::size_t at : order) sorted.push_back(std::move(input.rows[at]));
  input.rows = std::move(sorted);
  return input;
}

}  // namespace tessel::graph::languages::cypher::statement
