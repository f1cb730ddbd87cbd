/*
 * Turns one cell of a filter column back into a value, or nothing when the cell has none. Columns
 * of kind 5 answer for themselves before the null flags are consulted; the others hold raw numbers
 * that the kind interprets.
 */
#include "graph/storage/filter_column.hpp"

#include "graph/storage/scan/cell_time.hpp"

namespace tessel::graph::storage {
using datatypes::Value;

std::optional<Value> column_cell_value(const FilterColumn& column, std::uint32_t row) {
  if (const auto* typed = std::get_if<5>(&column.cells)) return (*typed)->get(row);
  // The bounds test must come first, as it guards the index into the flags.
  if (row >= column.nulls.size() || column.nulls[row] != 0) return std::nullopt;
  return std::visit(
      [&](const auto& cells) -> std::optional<Value> {
        using Cells = std::decay_t<decltype(cells)>;
        if constexpr (std::is_pointer_v<Cells>) {
          return std::nullopt;  // kind 5, answered above
        } else {
          if (row >= cells.size()) return std::nullopt;
          // The same raw 1 becomes the integer 1 under kind 0 but true under kind 3.
          switch (column.kind()) {
            case 0:
              return Value::int64(static_cast<std::int64_t>(cells[row]));
            case 1:
              return Value::float64(static_cast<double>(cells[row]));
            case 2:
              return Value::unique_id(static_cast<std::uint32_t>(cells[row]));
            case 3:
              return Value::boolean(cells[row] != 0);
            default: {
              auto timestamp =
                  column_store::timestamp_from_micros(static_cast<std::int64_t>(cells[row]));
              if (!timestamp) return std::nullopt;
              return Value::timestamp(*timestamp);
            }
          }
        }
      },
      column.cells);
}

}  // namespace tessel::graph::storage
