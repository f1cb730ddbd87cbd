#include "graph/dir_graph/connection_batch.hpp"

#include "graph/storage/collect_values.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using datatypes::ValueKind;

std::optional<Value> sum(const std::optional<Value>& row, const std::optional<Value>& current) {
  if (!row) return current;
  if (!current) return row;
  const ValueKind r = row->kind();
  const ValueKind c = current->kind();
  if (r == ValueKind::Int64 && c == ValueKind::Int64) {
    // Two's-complement wrap, as the stored integers add.
    return Value::int64(static_cast<std::int64_t>(static_cast<std::uint64_t>(current->as_int64()) +
                                                  static_cast<std::uint64_t>(row->as_int64())));
  }
  const auto as_double = [](const Value& v) {
    return v.is(ValueKind::Int64) ? static_cast<double>(v.as_int64()) : v.as_float64();
  };
  const bool numeric_r = r == ValueKind::Int64 || r == ValueKind::Float64;
  const bool numeric_c = c == ValueKind::Int64 || c == ValueKind::Float64;
  if (numeric_r && numeric_c) return Value::float64(as_double(*current) + as_double(*row));
  return row;
}

}  // namespace

void collect_row_values(const CellReader& cells, std::uint64_t row, const std::vector<std::optional<std::size_t>>& columns,
                        std::vector<std::optional<Value>>& values) {
  storage::collect_values_into(
      columns, [&](std::uint64_t column) { return cells.cell(row, static_cast<std::size_t>(column)); }, values);
}

std::vector<std::optional<Value>> collect_values_with_getter(const CellReader& cells, std::uint64_t row,
                                                             const std::vector<std::optional<std::size_t>>& columns) {
  std::vector<std::optional<Value>> values;
  collect_row_values(cells, row, columns, values);
  return values;
}

std::vector<std::optional<Value>> merge_row_values(ConflictHandling mode, std::vector<std::optional<Value>> row,
                                                   const std::vector<std::optional<Value>>& current, bool merges) {
  if (!merges) return row;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::optional<Value> existing = i < current.size() ? current[i] : std::nullopt;
    switch (mode) {
      case ConflictHandling::Replace:
        break;
      case ConflictHandling::Skip:
        row[i] = existing;
        break;
      case ConflictHandling::Update:
        if (!row[i]) row[i] = existing;
        break;
      case ConflictHandling::Preserve:
        if (existing) row[i] = existing;
        break;
      case ConflictHandling::Sum:
        row[i] = sum(row[i], existing);
        break;
    }
  }
  return row;
}

}  // namespace tessel::graph::dir_graph
