#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/storage/column_store/mapped_column_store.hpp"
#include "graph/storage/column_store/str_view.hpp"
#include "graph/storage/column_store/typed_column.hpp"

namespace tessel::graph::storage::column_store {

class ColumnStore;

// The id cells of a column store as they were when the snapshot was taken. It shares each segment's id
// column and mapped base with the store, copying no cell: a write to the store's ids makes its own column
// unique first, so the shared one never changes under the snapshot.
class IdColumnSnapshot {
 public:
  IdColumnSnapshot() = default;
  explicit IdColumnSnapshot(const ColumnStore& store);

  // The id of a global row read as text, as `column_row_id_str` read it when the snapshot was taken.
  StrView text_at(std::uint32_t row) const;
  std::uint64_t rows() const noexcept { return rows_; }

 private:
  struct Segment {
    std::shared_ptr<const TypedColumn> id_column;
    std::shared_ptr<const MappedColumnStore> mapped_base;
    std::uint32_t rows = 0;
  };
  std::vector<Segment> segments_;
  std::uint64_t rows_ = 0;
};

}  // namespace tessel::graph::storage::column_store
