#include "graph/languages/cypher/executor/operators/result/result_table.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <string_view>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/storage/node_ref_titles.hpp"
#include "graph/parallel/chunked_region.hpp"
#include "graph/parallel/region_state.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::ResultRow;

namespace {

// A projection writes column i at slot i (semantic/bound_projection.hpp); a row it did not lay out so is
// read by name.
Value take_projected(ResultRow& row, std::size_t slot, const std::string& column) {
  Value* v = row.projected.find_at(slot, column);
  return v != nullptr ? std::move(*v) : Value::null();
}

Value node_title(const executor::CypherExecutor& ex, executor::NodeIndex node) {
  if (ex.graph == nullptr) return Value::null();
  const auto view = storage::storage_node_view(graph_backend(*ex.graph), node);
  if (!view) return Value::null();
  return storage::node_view_title(*view).into_owned().value_or(Value::null());
}

// No cell leaves the engine holding a node's internal number: references become titles.
void resolve_cells(const executor::CypherExecutor& ex, CypherResult& out) {
  if (ex.graph == nullptr) return;
  NodeRefContext context(graph_backend(*ex.graph));
  for (std::vector<Value>& row : out.rows) {
    for (Value& cell : row) {
      if (auto resolved = resolve_node_refs(context, cell)) cell = std::move(*resolved);
    }
  }
}

CypherResult cells_of(const executor::CypherExecutor& ex, executor::ResultSet rows);

// For each column, the position of an earlier column of the same name (a name yielded twice, as in
// SHOW PROCEDURES YIELD name, name), or npos; empty when no name repeats, which is the common case.
// Names are looked up by hash: a projection may have a hundred thousand columns.
std::vector<std::size_t> repeated_columns(const std::vector<std::string>& columns) {
  std::vector<std::size_t> earlier;
  hashing::FlatHashMap<std::string_view, std::size_t> first;
  first.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const auto [at, added] = first.try_emplace(columns[i], i);
    if (added) continue;
    if (earlier.empty()) earlier.assign(columns.size(), std::string::npos);
    earlier[i] = at->second;
  }
  return earlier;
}

// One row's projected values in column order, moved out of the row. A repeated column copies the cell of
// its first occurrence, since the row's value has been moved out by then.
std::vector<Value> projected_cells(ResultRow& row, const std::vector<std::string>& columns,
                                   const std::vector<std::size_t>& repeated) {
  std::vector<Value> cells;
  cells.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!repeated.empty() && repeated[i] != std::string::npos) {
      cells.push_back(cells[repeated[i]]);
      continue;
    }
    cells.push_back(take_projected(row, i, columns[i]));
  }
  return cells;
}

// The region body: row `index` of the set, after the region's guard.
bool rows_to_table_parallel_chunk(parallel::RegionState& state, std::size_t index, ResultRow& row,
                                  const std::vector<std::string>& columns, const std::vector<std::size_t>& repeated,
                                  std::vector<Value>& out) {
  if (parallel::region_item_guard(state, (index & 0xFFF) == 0, executor::kQueryTimedOutText)) return false;
  out = projected_cells(row, columns, repeated);
  return true;
}

}  // namespace

executor::Outcome<CypherResult> rows_to_table_checked(const executor::CypherExecutor& ex, executor::ResultSet rows) {
  if (rows.columns.empty() || rows.rows.size() <= kParallelTableRows) return rows_to_table(ex, std::move(rows));
  CypherResult out;
  out.columns = std::move(rows.columns);
  out.rows.resize(rows.rows.size());
  parallel::RegionState state;
  state.deadline = ex.deadline.deadline;
  state.cancel_flag = ex.deadline.cancel_flag.get();
  const std::vector<std::size_t> repeated = repeated_columns(out.columns);
  parallel::run_region_items(ex.query_pool, rows.rows.size(), [&](std::size_t i) {
    return rows_to_table_parallel_chunk(state, i, rows.rows[i], out.columns, repeated, out.rows[i]);
  });
  if (state.stop.load()) return executor::fail(parallel::region_take_error(state));
  resolve_cells(ex, out);
  return out;
}

CypherResult rows_to_table(const executor::CypherExecutor& ex, executor::ResultSet rows) {
  CypherResult out = cells_of(ex, std::move(rows));
  resolve_cells(ex, out);
  return out;
}

namespace {

CypherResult cells_of(const executor::CypherExecutor& ex, executor::ResultSet rows) {
  CypherResult out;
  if (!rows.columns.empty()) {
    out.columns = std::move(rows.columns);
    out.rows.reserve(rows.rows.size());
    const std::vector<std::size_t> repeated = repeated_columns(out.columns);
    for (ResultRow& row : rows.rows) out.rows.push_back(projected_cells(row, out.columns, repeated));
    return out;
  }
  if (rows.rows.empty()) return out;
  const ResultRow& first = rows.rows.front();
  for (const auto& entry : first.node_bindings.entries()) out.columns.push_back(entry.first.str());
  for (const auto& entry : first.edge_bindings.entries()) out.columns.push_back(entry.first.str());
  for (const auto& entry : first.projected.entries()) out.columns.push_back(entry.first.str());
  std::sort(out.columns.begin(), out.columns.end());
  for (const ResultRow& row : rows.rows) {
    std::vector<Value> cells;
    for (const std::string& column : out.columns) {
      if (const Value* v = row.value(column)) cells.push_back(*v);
      else if (const auto node = executor::expression::bound_node_of(ex.identity_tracker, row, column))
        cells.push_back(node->live ? node_title(ex, node->node) : Value::null());
      else cells.push_back(Value::null());
    }
    out.rows.push_back(std::move(cells));
  }
  return out;
}

}  // namespace

}  // namespace tessel::graph::languages::cypher::statement
