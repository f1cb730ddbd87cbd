#pragma once

#include <optional>
#include <string>
#include <vector>

#include "graph/storage/column_store/column_store.hpp"

namespace tessel::testing {

// Everything a reader can tell about a column store, as plain comparable data: its rows over the chain,
// the schema keys, and per segment the kind and cells of every column (id and title included).
struct ColumnPicture {
  std::string kind;  // "none" for a missing id or title column
  std::vector<std::optional<datatypes::Value>> cells;
  friend bool operator==(const ColumnPicture&, const ColumnPicture&) = default;
};

struct StorePicture {
  std::uint64_t rows = 0;
  std::vector<std::vector<graph::storage::column_store::PropertyKey>> keys;
  std::vector<std::vector<ColumnPicture>> columns;
  friend bool operator==(const StorePicture&, const StorePicture&) = default;
};

inline ColumnPicture picture_of(const graph::storage::column_store::SharedColumn& column) {
  if (column == nullptr) return {"none", {}};
  ColumnPicture picture{std::string(column->kind_name()), {}};
  for (std::uint64_t row = 0; row < column->row_count(); ++row) picture.cells.push_back(column->get(row));
  return picture;
}

inline StorePicture picture_of(const graph::storage::column_store::ColumnStore& store) {
  StorePicture picture{store.total_rows(), {}, {}};
  for (const auto* segment = &store; segment != nullptr; segment = segment->next.get()) {
    picture.keys.push_back(segment->schema->keys());
    auto& columns = picture.columns.emplace_back();
    for (const auto& column : segment->columns) columns.push_back(picture_of(column));
    columns.push_back(picture_of(segment->id_column));
    columns.push_back(picture_of(segment->title_column));
  }
  return picture;
}

}  // namespace tessel::testing
