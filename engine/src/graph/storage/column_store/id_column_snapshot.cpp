#include "graph/storage/column_store/id_column_snapshot.hpp"

#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::storage::column_store {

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

}  // namespace tessel::graph::storage::column_store
