#include <algorithm>
#include <new>

#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/scan/reserve_ahead.hpp"

// Room made ahead in a store about to take a run of rows, so that its columns do not grow (copying what
// they hold and touching twice the memory) row by row.
namespace tessel::graph::storage::column_store {

namespace {

// The text a string column will hold at `rows` rows, at the average length of the rows it holds now; 0
// for another kind or a column without rows.
std::uint64_t text_bytes_at(const TypedColumn& column, std::uint64_t rows) {
  const auto* strings = std::get_if<StringCells>(&column.cells());
  const std::uint64_t held = column.row_count();
  if (strings == nullptr || held == 0) return 0;
  return strings->data.len() / held * rows + strings->data.len() % held + rows / 8;
}

void reserve_column(SharedColumn& column, std::uint64_t rows) {
  // A column another store shares is copied, with its own room, by the first push into it.
  if (column == nullptr || column.use_count() > 1 || column->is_deferred()) return;
  column->reserve(rows, text_bytes_at(*column, rows));
}

}  // namespace

void ColumnStore::reserve_rows(std::uint32_t more) {
  // Only a store that takes its pushes itself makes room: the pushes of a chain (a mapped base, a store
  // armed to split) go to a continuation that the push makes or picks, which asking here must not do.
  if (next != nullptr || mapped_base != nullptr || split_state == 1) return;
  const std::uint64_t total = std::uint64_t{this->rows} + more;
  for (SharedColumn& column : columns) reserve_column(column, total);
  reserve_column(id_column, total);
  reserve_column(title_column, total);
  try {
    reserve_ahead(absent_rows, total);
    if (row_nodes != nullptr && row_nodes.use_count() == 1 && row_nodes->size() == this->rows)
      reserve_ahead(*row_nodes, total);
  } catch (const std::bad_alloc&) {
    // Room is only asked for ahead of need: without it the lists grow as rows come.
  }
}

}  // namespace tessel::graph::storage::column_store
