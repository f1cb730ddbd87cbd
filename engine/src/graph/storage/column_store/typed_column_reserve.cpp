#include <new>

#include "graph/storage/column_store/overloaded.hpp"
#include "graph/storage/column_store/typed_column.hpp"
#include "graph/storage/scan/reserve_ahead.hpp"

// Room made ahead for the cells a run of pushes is about to append.
namespace tessel::graph::storage::column_store {

void TypedColumn::reserve(std::uint64_t rows, std::uint64_t text_bytes) {
  // A deferred column keeps its saved form: reading its cells to make room would decode them.
  if (is_deferred()) return;
  try {
    std::visit(Overloaded{[&]<class T>(FixedCells<T>& cells) {
                            reserve_ahead(cells.values, rows);
                            reserve_ahead(cells.nulls, rows);
                          },
                          [&](StringCells& cells) {
                            reserve_ahead(cells.offsets, rows + 1);
                            reserve_ahead(cells.nulls, rows);
                            reserve_ahead(cells.data, text_bytes);
                          },
                          [&](MixedCells& cells) { reserve_ahead(cells.values, rows); }},
               cells_);
  } catch (const std::bad_alloc&) {
    // Room is only asked for ahead of need: without it the pushes grow the arrays as they go.
  }
}

}  // namespace tessel::graph::storage::column_store
