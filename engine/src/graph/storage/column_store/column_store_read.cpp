/*
 * Answers cell, text and row queries by first finding the segment that holds the row and then
 * going down its layers. An absent row ends a query at once; otherwise a typed cell wins, an
 * explicit null hides what lies below, and the last resort is the mapped base or, without one, the
 * overflow bag. The single-cell readers and the whole-row readers repeat this order separately, so
 * a change of precedence must be made in each of them. Methods that take local rows rely on the
 * caller having gone through `locate`.
 */
#include "graph/storage/column_store/column_store.hpp"
#include "datatypes/single_list_text.hpp"

// The read side of a column store: cells, rows and keys through the layers.
namespace tessel::graph::storage::column_store {

using datatypes::Value;

std::optional<std::pair<const ColumnStore*, std::uint32_t>> ColumnStore::locate(std::uint32_t row) const {
  const ColumnStore* segment = this;
  // Row 120 in a chain of 100 and 50 rows becomes row 20 of the second segment. Row 150 stops
  // there as 50, which is out of range, and gives none.
  while (row >= segment->rows && segment->next != nullptr) {
    row -= segment->rows;
    segment = segment->next.get();
  }
  if (row >= segment->rows) return std::nullopt;
  return std::pair(segment, row);
}

std::uint64_t ColumnStore::total_rows() const {
  std::uint64_t total = 0;
  for (const ColumnStore* segment = this; segment != nullptr; segment = segment->next.get()) total += segment->rows;
  return total;
}

// Takes a local row. A key unknown to the schema has no slot and so cannot carry a null mark.
bool ColumnStore::is_explicit_null(std::uint32_t row, PropertyKey key) const {
  if (explicit_nulls == nullptr) return false;
  const auto slot = schema->slot_of(key);
  return slot && explicit_nulls->contains(explicit_null_cell(row, *slot));
}

CellRead ColumnStore::get(std::uint32_t row, PropertyKey key) const {
  const auto located = locate(row);
  if (!located) return CellRead::absent();
  const auto [segment, local] = *located;
  if (segment->row_is_absent(local)) return CellRead::absent();
  const auto slot = segment->schema->slot_of(key);
  // The schema may know more keys than this segment has columns, so the slot is checked before it
  // is used as an index.
  if (slot && *slot < segment->columns.size()) {
    const TypedColumn& column = *segment->columns[*slot];
    // A mixed column already stores a Value, so the cell is lent; other kinds build one from their
    // raw form.
    if (const Value* cell = column.mixed_cell(local)) return CellRead::borrowed(*cell);
    if (auto cell = column.get(local)) return CellRead::owned(std::move(cell));
  }
  // A null typed cell looks the same as one never written and falls through to here. Without this
  // check a value nulled over the base or the bag would reappear.
  if (segment->explicit_nulls != nullptr && slot && segment->explicit_nulls->contains(explicit_null_cell(local, *slot))) {
    return CellRead::absent();
  }
  // With a mapped base, the store's own bag is not consulted.
  if (segment->mapped_base != nullptr) return CellRead::owned(segment->mapped_base->cell_by_key(local, key));
  return CellRead::owned(segment->overflow_bag_read(local, key));
}

StrView ColumnStore::get_str(std::uint32_t row, PropertyKey key) const {
  const auto located = locate(row);
  if (!located) return StrView::absent();
  const auto [segment, local] = *located;
  if (segment->row_is_absent(local)) return StrView::absent();
  const auto slot = segment->schema->slot_of(key);
  if (slot && *slot < segment->columns.size()) {
    StrView text = segment->columns[*slot]->get_str(local);
    // Only an absent cell falls through. A typed value that is not text ends the search here,
    // because it hides whatever the lower layers hold.
    if (text.state() != StrView::State::absent) return text;
  }
  if (segment->explicit_nulls != nullptr && slot && segment->explicit_nulls->contains(explicit_null_cell(local, *slot))) {
    return StrView::absent();
  }
  if (segment->mapped_base != nullptr) return segment->mapped_base->cell_str_by_key(local, key);
  auto value = segment->overflow_bag_read(local, key);
  if (!value) return StrView::absent();
  if (!value->is(datatypes::ValueKind::String)) return StrView::not_string();
  // The value was decoded into a local, so its string is moved into the view and not pointed at.
  return StrView::owned(std::move(value->as_string()));
}

// True also for an explicit null: the question is whether the lower layers must be ignored, not
// whether there is something to read.
bool ColumnStore::column_has_value(std::uint32_t row, PropertyKey key) const {
  const auto slot = schema->slot_of(key);
  if (!slot) return false;
  if (*slot < columns.size() && columns[*slot]->has_value(row)) return true;
  return explicit_nulls != nullptr && explicit_nulls->contains(explicit_null_cell(row, *slot));
}

std::span<const std::uint8_t> byte_buffer_record_bytes(const mapped::MmapOrVec<std::uint64_t>* offsets,
                                                       const mapped::MmapByteBuffer* buffer, std::uint32_t row) {
  // With offsets 0, 12, 12, 30, row 0 has bytes 0 to 11, row 1 is empty, row 2 has bytes 12 to 29
  // and row 3 has no record. The sum is 64-bit so that the largest row number does not wrap to 0
  // and pass.
  if (offsets == nullptr || buffer == nullptr || std::uint64_t{row} + 1 >= offsets->len()) return {};
  const std::uint64_t start = offsets->get(row);
  const std::uint64_t end = offsets->get(row + 1);
  // Must precede the subtraction, which would underflow for a reversed range, and the subspan,
  // which requires a range inside the buffer.
  if (end <= start || end > buffer->len()) return {};
  return buffer->bytes().subspan(start, end - start);
}

RowProperties byte_buffer_read_record(const mapped::MmapOrVec<std::uint64_t>* offsets,
                                      const mapped::MmapByteBuffer* buffer, std::uint32_t row) {
  return overflow_record_decode(byte_buffer_record_bytes(offsets, buffer, row));
}

// Looks at the bag alone; absent rows and explicit nulls are for the caller to rule out first.
std::optional<Value> ColumnStore::overflow_bag_read(std::uint32_t row, PropertyKey key) const {
  return overflow_record_get(byte_buffer_record_bytes(overflow_offsets.get(), overflow_data.get(), row), key);
}

void ColumnStore::row_properties(std::uint32_t row, RowProperties& out) const {
  out.clear();
  const auto located = locate(row);
  if (!located) return;
  const auto [segment, local] = *located;
  if (segment->row_is_absent(local)) return;
  const auto& keys = segment->schema->keys();
  for (std::size_t slot = 0; slot < segment->columns.size() && slot < keys.size(); ++slot) {
    if (auto cell = segment->columns[slot]->get(local)) out.emplace_back(keys[slot], std::move(*cell));
  }
  RowProperties lower = segment->mapped_base != nullptr ? segment->mapped_base->row_properties(local)
                                                        : byte_buffer_read_record(segment->overflow_offsets.get(),
                                                                                  segment->overflow_data.get(), local);
  for (auto& [key, value] : lower) {
    // Skips keys the typed layer decides, so an overwritten key is not listed twice and a nulled
    // one does not return.
    if (!segment->column_has_value(local, key)) out.emplace_back(key, std::move(value));
  }
}

// Follows the same order and filter as `row_properties`, but collects keys without building the
// typed values.
std::vector<PropertyKey> ColumnStore::row_keys(std::uint32_t row) const {
  std::vector<PropertyKey> keys;
  const auto located = locate(row);
  if (!located) return keys;
  const auto [segment, local] = *located;
  if (segment->row_is_absent(local)) return keys;
  const auto& schema_keys = segment->schema->keys();
  for (std::size_t slot = 0; slot < segment->columns.size() && slot < schema_keys.size(); ++slot) {
    if (segment->columns[slot]->has_value(local)) keys.push_back(schema_keys[slot]);
  }
  const std::vector<PropertyKey> lower = segment->mapped_base != nullptr
                                             ? segment->mapped_base->row_keys(local)
                                             : overflow_record_keys(byte_buffer_record_bytes(
                                                   segment->overflow_offsets.get(), segment->overflow_data.get(), local));
  for (const PropertyKey key : lower) {
    if (!segment->column_has_value(local, key)) keys.push_back(key);
  }
  return keys;
}

bool ColumnStore::row_has_property(std::uint32_t row, PropertyKey key) const {
  const auto located = locate(row);
  if (!located) return false;
  const auto [segment, local] = *located;
  if (segment->row_is_absent(local)) return false;
  const auto slot = segment->schema->slot_of(key);
  if (slot && *slot < segment->columns.size() && segment->columns[*slot]->has_value(local)) return true;
  // Has to come before the base and the bag, which may still hold the old value of a nulled cell.
  if (segment->is_explicit_null(local, key)) return false;
  if (segment->mapped_base != nullptr) return segment->mapped_base->cell_by_key(local, key).has_value();
  return segment->overflow_bag_read(local, key).has_value();
}

std::optional<bool> ColumnStore::cell_matches(std::uint32_t row, PropertyKey key, std::string_view text) const {
  const StrView cell = get_str(row, key);
  // A cell holding a number gives false, while a missing one gives none, so callers can tell a
  // mismatch from no value.
  if (cell.state() == StrView::State::absent) return std::nullopt;
  return cell.is_text() && datatypes::str_eq_or_single_list(cell.text(), text);
}

std::expected<std::optional<std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>>>, mapped::IoError>
ColumnStore::overflow_parts() const {
  // Covers this segment only. No bag at all is an empty optional, not an error; an error can come
  // only from the mapped base.
  if (mapped_base != nullptr) return mapped_base->overflow_parts();
  if (!has_overflow_bag()) return std::nullopt;
  return std::pair(overflow_offsets->as_bytes(), overflow_data->bytes());
}

// A missing side leaves the other unchanged. int64 with uniqueid gives int64 in either order, and
// another differing pair, such as string with int64, gives mixed.
std::optional<std::string> merge_column_kind(std::optional<std::string> a, std::optional<std::string> b) {
  if (!a) return b;
  if (!b || *a == *b) return a;
  if ((*a == "int64" && *b == "uniqueid") || (*a == "uniqueid" && *b == "int64")) return "int64";
  return "mixed";
}

std::optional<std::string> ColumnStore::id_kind_name() const {
  std::optional<std::string> own;
  // The base is asked before the id column, the same precedence `flatten` uses when it reads ids.
  if (mapped_base != nullptr) {
    own = mapped_base->id_is_string ? "string" : mapped_base->id_kind == 0 ? "int64" : "uniqueid";
  } else if (id_column != nullptr) {
    own = std::string(id_column->kind_name());
  }
  return next != nullptr ? merge_column_kind(own, next->id_kind_name()) : own;
}

std::optional<std::string> ColumnStore::title_kind_name() const {
  std::optional<std::string> own;
  // Here the typed column comes first, so a title column laid over a mapped base decides the kind.
  if (title_column != nullptr) {
    own = std::string(title_column->kind_name());
  } else if (mapped_base != nullptr) {
    // Title data without offsets means int64 titles. A base with neither offsets nor data reports
    // string.
    own = mapped_base->title.offsets.empty() && !mapped_base->title.data.empty() ? "int64" : "string";
  }
  return next != nullptr ? merge_column_kind(own, next->title_kind_name()) : own;
}

}  // namespace tessel::graph::storage::column_store
