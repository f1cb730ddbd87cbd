/*
 * Flattens a store's chain into a list of segments and reads ids from it by global row, with
 * prefetches to issue ahead of those reads.
 */
#include "graph/storage/scan/id_column_snapshot.hpp"

#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::storage::column_store {

// Row counts are copied, so rows pushed later read as absent.
IdColumnSnapshot::IdColumnSnapshot(const ColumnStore& store) {
  for (const ColumnStore* segment = &store; segment != nullptr; segment = segment->next.get()) {
    segments_.push_back(Segment{segment->id_column, segment->mapped_base, segment->rows});
    rows_ += segment->rows;
  }
}

StrView IdColumnSnapshot::text_at(std::uint32_t row) const {
  for (const Segment& segment : segments_) {
    if (row < segment.rows) {
      // The mapped base decides the segment's ids, as a read of the store does.
      if (segment.mapped_base) return segment.mapped_base->row_id_str(row);
      if (segment.id_column) return segment.id_column->get_str(row);
      return StrView::absent();
    }
    row -= segment.rows;
  }
  return StrView::absent();
}

// Turns `row` into the segment's own row as it searches, so it is changed even when the answer is
// null. Ids in a mapped base or in a column that is not text give null, and the prefetches then do
// nothing.
const StringCells* IdColumnSnapshot::memory_cells(std::uint32_t& row) const {
  for (const Segment& segment : segments_) {
    if (row < segment.rows) {
      if (segment.mapped_base || !segment.id_column) return nullptr;
      return std::get_if<StringCells>(&segment.id_column->cells());
    }
    row -= segment.rows;
  }
  return nullptr;
}

void IdColumnSnapshot::prefetch_cells(std::uint32_t row) const {
  const StringCells* cells = memory_cells(row);
  if (cells == nullptr) return;
  const auto nulls = cells->nulls.as_span();
  const auto offsets = cells->offsets.as_span();
  if (row < nulls.size()) __builtin_prefetch(&nulls[row]);
  if (row < offsets.size()) __builtin_prefetch(&offsets[row]);
}

// Reads the row's offset itself, so it helps most some time after `prefetch_cells` for the same
// row.
void IdColumnSnapshot::prefetch_text(std::uint32_t row) const {
  const StringCells* cells = memory_cells(row);
  if (cells == nullptr) return;
  const auto offsets = cells->offsets.as_span();
  const auto bytes = cells->data.bytes();
  if (row >= offsets.size()) return;
  // An empty text at the very end starts at `bytes.size()`, where there is no byte to point at.
  if (const std::uint64_t start = offsets[row]; start < bytes.size()) __builtin_prefetch(&bytes[start]);
}

}  // namespace tessel::graph::storage::column_store
