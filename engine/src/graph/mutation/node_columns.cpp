/*
 * Gathers the cells of one node column in heap arrays and hands them over as a typed column of the
 * store. Each builder takes one push per row, a null included, since the row number is simply the
 * position in the arrays. `finish` moves the buffers out, so a builder is spent after it.
 */
#include "graph/mutation/node_columns.hpp"

#include "error/internal_fault.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::FrameColumnKind;
using storage::column_store::ColumnCells;
using storage::column_store::FixedCells;
using storage::column_store::MixedCells;
using storage::column_store::StringCells;
using storage::column_store::TypedColumn;
namespace mapped = storage::mapped;

}  // namespace

// Row i spans offsets[i] to offsets[i + 1], which takes one offset more than there are rows; the
// leading 0 is the start of row 0.
TextColumnBuilder::TextColumnBuilder(std::size_t rows) {
  offsets_.reserve(rows + 1);
  offsets_.push_back(0);
  nulls_.reserve(rows);
}

void TextColumnBuilder::push(std::string_view text) {
  data_.insert(data_.end(), text.begin(), text.end());
  offsets_.push_back(data_.size());
  nulls_.push_back(0);
  any_value_ = true;
}

// Pushing "ab", null, "c" gives data "abc", offsets 0, 2, 2, 3 and null flags 0, 1, 0. An empty
// string has equal offsets too, so only the flag tells it from a null.
void TextColumnBuilder::push_null() {
  offsets_.push_back(offsets_.back());
  nulls_.push_back(1);
}

NodeColumn TextColumnBuilder::finish(std::string name) && {
  StringCells cells;
  cells.offsets = mapped::MmapOrVec<std::uint64_t>::from_heap(std::move(offsets_));
  cells.data = mapped::MmapByteBuffer::from_heap(std::move(data_));
  cells.nulls = mapped::MmapOrVec<std::uint8_t>::from_heap(std::move(nulls_));
  return NodeColumn{std::move(name), FrameColumnKind::String,
                    TypedColumn(ColumnCells(std::in_place_type<StringCells>, std::move(cells)))};
}

FixedColumnBuilder::FixedColumnBuilder(FrameColumnKind dtype, std::size_t rows) : dtype_(dtype) {
  if (dtype != FrameColumnKind::Int64 && dtype != FrameColumnKind::Boolean) {
    error::raise_internal_fault("a fixed-width node column is Int64 or Boolean");
  }
  (dtype == FrameColumnKind::Int64 ? int64s_.reserve(rows) : bools_.reserve(rows));
  nulls_.reserve(rows);
}

// The pushes do not check the dtype. The caller must use the one that matches the constructor,
// because `finish` hands over only the array chosen by `dtype_`.
void FixedColumnBuilder::push_int64(std::int64_t value) {
  int64s_.push_back(value);
  nulls_.push_back(0);
  any_value_ = true;
}

void FixedColumnBuilder::push_bool(bool value) {
  bools_.push_back(value ? 1 : 0);
  nulls_.push_back(0);
  any_value_ = true;
}

void FixedColumnBuilder::push_null() {
  // A null row holds the element 0, as the column store's own appends leave it.
  (dtype_ == FrameColumnKind::Int64 ? int64s_.push_back(0) : bools_.push_back(0));
  nulls_.push_back(1);
}

NodeColumn FixedColumnBuilder::finish(std::string name) && {
  auto nulls = mapped::MmapOrVec<std::uint8_t>::from_heap(std::move(nulls_));
  if (dtype_ == FrameColumnKind::Int64) {
    FixedCells<std::int64_t> cells{mapped::MmapOrVec<std::int64_t>::from_heap(std::move(int64s_)), std::move(nulls)};
    // The alternative is picked by its position in `ColumnCells`: 0 has to stay the int64 cells
    // and, below, 3 the Boolean ones, which are stored as bytes.
    return NodeColumn{std::move(name), dtype_, TypedColumn(ColumnCells(std::in_place_index<0>, std::move(cells)))};
  }
  FixedCells<std::uint8_t> cells{mapped::MmapOrVec<std::uint8_t>::from_heap(std::move(bools_)), std::move(nulls)};
  return NodeColumn{std::move(name), dtype_, TypedColumn(ColumnCells(std::in_place_index<3>, std::move(cells)))};
}

ValueColumnBuilder::ValueColumnBuilder(FrameColumnKind dtype, std::size_t rows) : dtype_(dtype) {
  if (dtype != FrameColumnKind::List && dtype != FrameColumnKind::Map) {
    error::raise_internal_fault("a value node column is List or Map");
  }
  values_.reserve(rows);
}

void ValueColumnBuilder::push(datatypes::Value value) { values_.push_back(std::move(value)); }

// There is no separate null array here; the `Null` value itself marks the row and keeps later rows
// in place.
void ValueColumnBuilder::push_null() { values_.push_back(datatypes::Value::null()); }

NodeColumn ValueColumnBuilder::finish(std::string name) && {
  return NodeColumn{std::move(name), dtype_,
                    TypedColumn(ColumnCells(std::in_place_type<MixedCells>, MixedCells{std::move(values_)}))};
}

}  // namespace tessel::graph::mutation
