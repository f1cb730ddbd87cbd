/*
 * Reads one row of a column store, keeping no state between calls. Property reads hand the
 * chain-wide row straight to the store, while title and id reads first locate the segment and the
 * row's number inside it, then choose between that segment's column and its mapped base. The
 * property list with overrides builds on the plain one and lays the caller's values over its
 * result.
 */
#include "graph/storage/column_row_reads.hpp"

#include <algorithm>

#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::storage {
namespace {

using column_store::ColumnStore;
using column_store::StrView;
using datatypes::Value;

// The value is a local copy, so its text is moved into the result; a view of it would dangle once
// this returns.
StrView text_of(std::optional<Value> value) {
  if (!value) return StrView::absent();
  if (!value->is(datatypes::ValueKind::String)) return StrView::not_string();
  return StrView::owned(std::move(value->as_string()));
}

}  // namespace

PropertyRead column_row_get(const ColumnStore& store, std::uint32_t row, InternedKey key) {
  column_store::CellRead cell = store.get(row, key.value);
  if (!cell) return PropertyRead::absent();
  // A borrowed cell stays a reference into the store and lasts only while the store is unchanged;
  // an owned one is moved out, as it dies with `cell`.
  if (cell.is_borrowed()) return PropertyRead::borrowed(*cell);
  return PropertyRead::from_optional(std::move(cell).into_optional());
}

StrView column_row_get_str(const ColumnStore& store, std::uint32_t row, InternedKey key) {
  return store.get_str(row, key.value);
}

std::optional<Value> column_row_title(const ColumnStore& store, std::uint32_t row) {
  auto located = store.locate(row);
  if (!located) return std::nullopt;
  const auto& [segment, local] = *located;
  // The column's answer is final: when it holds no title for the row, the mapped base is not
  // asked.
  if (segment->title_column) return segment->title_column->get(local);
  if (segment->mapped_base) return segment->mapped_base->row_title(local);
  return std::nullopt;
}

StrView column_row_title_str(const ColumnStore& store, std::uint32_t row) {
  auto located = store.locate(row);
  if (!located) return StrView::absent();
  const auto& [segment, local] = *located;
  if (segment->title_column) return segment->title_column->get_str(local);
  if (segment->mapped_base) return text_of(segment->mapped_base->row_title(local));
  return StrView::absent();
}

std::optional<Value> column_row_id(const ColumnStore& store, std::uint32_t row) {
  auto located = store.locate(row);
  if (!located) return std::nullopt;
  const auto& [segment, local] = *located;
  if (segment->mapped_base) return segment->mapped_base->row_id(local);
  if (segment->id_column) return segment->id_column->get(local);
  return std::nullopt;
}

StrView column_row_id_str(const ColumnStore& store, std::uint32_t row) {
  auto located = store.locate(row);
  if (!located) return StrView::absent();
  const auto& [segment, local] = *located;
  if (segment->mapped_base) return segment->mapped_base->row_id_str(local);
  if (segment->id_column) return segment->id_column->get_str(local);
  return StrView::absent();
}

std::vector<std::pair<InternedKey, Value>> column_row_properties(const ColumnStore& store, std::uint32_t row) {
  column_store::RowProperties cells;
  store.row_properties(row, cells);
  std::vector<std::pair<InternedKey, Value>> entries;
  entries.reserve(cells.size());
  for (auto& [key, value] : cells) entries.emplace_back(InternedKey{key}, std::move(value));
  return entries;
}

std::optional<std::vector<std::pair<InternedKey, Value>>> column_row_properties(
    const ColumnStore& store, std::uint32_t row, std::span<const std::pair<InternedKey, Value>> overrides) {
  const auto located = store.locate(row);
  // Checked before the cells are gathered, because a plain list has no way to tell a missing row
  // from one without properties.
  if (!located || located->first->row_is_absent(located->second)) return std::nullopt;
  auto entries = column_row_properties(store, row);
  for (const auto& [key, value] : overrides) {
    // The search covers entries appended by earlier overrides too, so for a repeated key the last
    // one wins: (k, 1) then (k, 2) leaves one entry (k, 2). A Null override is kept as an entry,
    // not taken as a removal.
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == key; });
    if (same != entries.end()) {
      same->second = value;
    } else {
      entries.emplace_back(key, value);
    }
  }
  return entries;
}

}  // namespace tessel::graph::storage
