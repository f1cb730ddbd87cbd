#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/storage/scan/str_view.hpp"

namespace tessel::graph::storage::column_store {

class ColumnStore;
struct MappedColumnStore;
class TypedColumn;
struct StringCells;

// The id cells of a column store as they were when the snapshot was taken. It shares each segment's id
// column and mapped base with the store, copying no cell: a write to the store's ids makes its own column
// unique first, so the shared one never changes under the snapshot. It names the store's columns by
// declaration only: an id index holds a snapshot by value, and only the snapshot's source reads the columns.
class IdColumnSnapshot {
 public:
  IdColumnSnapshot() = default;
  explicit IdColumnSnapshot(const ColumnStore& store);

  // The id of a global row read as text, as `column_row_id_str` read it when the snapshot was taken.
  StrView text_at(std::uint32_t row) const;
  // For a reader of many rows in turn, in two steps a while apart: first the cells text_at(row) reads
  // before the text (the row's null flag and offsets), then the text's bytes, found through the offsets the
  // first step asked for. Only an id column held in memory is fetched ahead; neither step changes anything.
  void prefetch_cells(std::uint32_t row) const;
  void prefetch_text(std::uint32_t row) const;
  std::uint64_t rows() const noexcept { return rows_; }

 private:
  struct Segment {
    std::shared_ptr<const TypedColumn> id_column;
    std::shared_ptr<const MappedColumnStore> mapped_base;
    std::uint32_t rows = 0;
  };
  // The string cells of the in-memory id column holding `row`, with `row` made the row within them; null
  // when another kind of column or a mapped base holds it.
  const StringCells* memory_cells(std::uint32_t& row) const;
  std::vector<Segment> segments_;
  std::uint64_t rows_ = 0;
};

}  // namespace tessel::graph::storage::column_store
