#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/storage/column_store/typed_column.hpp"

namespace tessel::graph::storage {

// One column of a node scan's pushed-down property filter, compiled from a typed column of a column store.
// The cells are indexed by the kind: 0 signed 64-bit integers, 1 floats, 2 unsigned 32-bit ids, 3 booleans
// (non-zero true), 4 timestamps in microseconds since 1970-01-01T00:00:00, 5 a typed column read through
// itself. `nulls` holds one byte per row, non-zero meaning null (unused by kind 5).
struct FilterColumn {
  using Cells = std::variant<std::vector<std::int64_t>, std::vector<double>, std::vector<std::uint32_t>,
                             std::vector<std::uint8_t>, std::vector<std::int64_t>,
                             const column_store::TypedColumn*>;

  Cells cells;
  std::vector<std::uint8_t> nulls;

  std::uint8_t kind() const noexcept { return static_cast<std::uint8_t>(cells.index()); }
};

// The row's cell, or none when it is null or lies beyond the column (or, for a timestamp, outside the
// calendar's range).
std::optional<datatypes::Value> column_cell_value(const FilterColumn& column, std::uint32_t row);

}  // namespace tessel::graph::storage
