#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel::graph::storage::column_store {

// The kinds of a typed column, in the order that indexes the table of kind names. Readers of a column's cells
// branch on it; the kinds' names and the rules that choose a kind for new cells are the column store's
// (`column_store/column_kind.hpp`).
enum class ColumnKind : std::uint8_t { int64 = 0, float64, uniqueid, boolean, date, timestamp, string, mixed };

inline constexpr std::size_t kColumnKindCount = 8;

}  // namespace tessel::graph::storage::column_store
