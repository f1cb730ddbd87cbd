/*
 * Works out the property values an edge would hold once a batch row is applied to it. The row's
 * cells are read into a list of optional values, which is then merged position by position with
 * the edge's current values under the conflict mode, so both lists must follow the same property
 * order. Only the sum mode can fail.
 */
#include "graph/dir_graph/connection_batch.hpp"

#include "graph/storage/collect_values.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using datatypes::ValueKind;

// An absent operand leaves the other as the result. Int64 2 and Float64 0.5 give Float64 2.5, and
// when either operand is not a number the row's value replaces the current one.
std::expected<std::optional<Value>, SumOverflow> sum(const std::optional<Value>& row,
                                                     const std::optional<Value>& current, std::size_t position) {
  if (!row) return current;
  if (!current) return row;
  const ValueKind r = row->kind();
  const ValueKind c = current->kind();
  if (r == ValueKind::Int64 && c == ValueKind::Int64) {
    // A wrapped total would be stored as a plausible but wrong count; the batch refuses it instead.
    std::int64_t total = 0;
    if (__builtin_add_overflow(current->as_int64(), row->as_int64(), &total)) {
      return std::unexpected(SumOverflow{position, current->as_int64(), row->as_int64()});
    }
    return Value::int64(total);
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

std::string sum_overflow_message(std::uint64_t load_row, std::string_view property, const SumOverflow& overflow) {
  return "row " + std::to_string(load_row) + " (0-based) of the load, property '" + std::string(property) +
         "': conflict_handling 'sum': " + std::to_string(overflow.current) + " + " + std::to_string(overflow.row) +
         " does not fit in Int64; nothing was written";
}

std::expected<std::vector<std::optional<Value>>, SumOverflow> merge_row_values(
    ConflictHandling mode, std::vector<std::optional<Value>> row, const std::vector<std::optional<Value>>& current,
    bool merges) {
  // Without this return, Skip would blank the values of a row that creates its edge, because there
  // is nothing existing to take.
  if (!merges) return row;
  for (std::size_t i = 0; i < row.size(); ++i) {
    // A current list shorter than the row reads as absent at the missing positions.
    const std::optional<Value> existing = i < current.size() ? current[i] : std::nullopt;
    switch (mode) {
      case ConflictHandling::Replace:
        break;
      case ConflictHandling::Skip:
        // Skip takes the existing value even when it is absent, so the row cannot fill a gap;
        // Preserve below lets it.
        row[i] = existing;
        break;
      case ConflictHandling::Update:
        if (!row[i]) row[i] = existing;
        break;
      case ConflictHandling::Preserve:
        if (existing) row[i] = existing;
        break;
      case ConflictHandling::Sum: {
        auto total = sum(row[i], existing, i);
        // Positions merged so far live in this function's own copy of the row, so a failure leaves
        // the current values untouched.
        if (!total) return std::unexpected(total.error());
        row[i] = std::move(*total);
        break;
      }
    }
  }
  return row;
}

}  // namespace tessel::graph::dir_graph
