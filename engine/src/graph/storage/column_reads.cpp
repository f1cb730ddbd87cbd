/*
 * Gives readers access to a column store's cells, as spans over a whole column or one cell at a
 * time. A property key is turned into a slot by the store's schema, and the slot indexes the
 * store's columns; the id and title columns are held apart from these. The spans and raw pointers
 * handed out own nothing, so they must not outlive the storage they point into. Kept text hashes
 * are the one thing stored from here. The timestamp functions at the end answer only when the
 * value is exact in whole microseconds.
 */
#include "graph/storage/column_reads.hpp"

#include <span>
#include <utility>
#include <variant>

#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/column_store/type_schema.hpp"
#include "graph/storage/scan/cell_time.hpp"

namespace tessel::graph::storage {

namespace {

constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;
constexpr std::uint32_t kNanosPerMicro = 1'000;

using column_store::ColumnKind;
using column_store::ColumnStore;

// Only the typed layer holds the store's cells: nothing beneath it could answer for a null typed cell.
bool typed_layer_is_whole(const ColumnStore& store) {
  return store.next == nullptr && store.mapped_base == nullptr && store.overflow_offsets == nullptr &&
         store.overflow_data == nullptr;
}

}  // namespace

bool schema_has_column(const column_store::TypeSchema& schema, InternedKey key) {
  return schema.slot_of(key.value).has_value();
}

const column_store::TypedColumn* store_property_column(const ColumnStore* store, InternedKey key) {
  if (store == nullptr || store->schema == nullptr) return nullptr;
  const auto slot = store->schema->slot_of(key.value);
  // The schema may name a slot the store has no column for: with 3 columns, slots 0 to 2 are
  // looked up and slot 3 gives null. The entry in a valid slot can be null too, so callers must
  // check the result.
  if (!slot || *slot >= store->columns.size()) return nullptr;
  return store->columns[*slot].get();
}

const column_store::TypedColumn* store_id_column(const ColumnStore& store) { return store.id_column.get(); }

const column_store::TypedColumn* store_title_column(const ColumnStore& store) { return store.title_column.get(); }

SegmentRows store_segment_rows(const ColumnStore* store) {
  if (store == nullptr) return {};
  const std::uint64_t chain = store->total_rows();
  // The total is clamped, not cast: 5,000,000,000 rows are reported as 4,294,967,295, where a bare
  // cast would wrap to 705,032,704. The last flag is looser than typed_layer_is_whole: it allows a
  // next store, and it stays true when only one of the two overflow parts is present.
  return SegmentRows{store->rows, std::span<const std::uint8_t>(store->absent_rows),
                     chain > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(chain), store->next != nullptr,
                     store->mapped_base == nullptr &&
                         (store->overflow_offsets == nullptr || store->overflow_data == nullptr)};
}

namespace {

// The values argument refers to a member of the same spans object, so each kind fills the span of
// its own element type while the nulls go to one shared field.
template <class T>
void take_fixed(const column_store::FixedCells<T>& cells, std::span<const T>& values, ColumnCellSpans& spans) {
  values = cells.values.as_span();
  spans.nulls = cells.nulls.as_span();
}

}  // namespace

ColumnKind column_kind_of(const column_store::TypedColumn& column) { return column.kind(); }

ColumnCellSpans column_cell_spans(const column_store::TypedColumn& column) {
  ColumnCellSpans spans;
  spans.kind = column.kind();
  const column_store::ColumnCells& cells = column.cells();
  // Cells are taken by their position in the variant, since int64 and timestamp cells have the
  // same element type and both fill i64; a reader tells them apart by the kind. Kind and position
  // must stay in step, or std::get throws.
  switch (spans.kind) {
    case ColumnKind::int64: take_fixed(std::get<0>(cells), spans.i64, spans); break;
    case ColumnKind::float64: take_fixed(std::get<1>(cells), spans.f64, spans); break;
    case ColumnKind::uniqueid: take_fixed(std::get<2>(cells), spans.u32, spans); break;
    case ColumnKind::boolean: take_fixed(std::get<3>(cells), spans.flags, spans); break;
    case ColumnKind::timestamp: take_fixed(std::get<5>(cells), spans.i64, spans); break;
    case ColumnKind::string: {
      const auto& texts = std::get<column_store::StringCells>(cells);
      // A string column with replacements returns its kind and empty spans, so its texts have to
      // be read row by row.
      if (!texts.replacements.empty()) break;
      spans.nulls = texts.nulls.as_span();
      spans.offsets = texts.offsets.as_span();
      spans.data = texts.data.bytes();
      break;
    }
    // These kinds also return empty spans. A caller must go by the kind and not take an empty span
    // for a column without rows.
    case ColumnKind::date:
    case ColumnKind::mixed: break;
  }
  return spans;
}

const datatypes::Value* column_mixed_cell(const column_store::TypedColumn& column, std::uint64_t row) {
  return column.mixed_cell(row);
}

std::optional<datatypes::Value> column_cell_value(const column_store::TypedColumn& column, std::uint64_t row) {
  return column.get(row);
}

StrView column_cell_text(const column_store::TypedColumn& column, std::uint64_t row) { return column.get_str(row); }

bool column_cell_has_value(const column_store::TypedColumn& column, std::uint64_t row) {
  return column.has_value(row);
}

std::uint64_t column_row_count(const column_store::TypedColumn& column) { return column.row_count(); }

StrView store_cell_text(const ColumnStore& store, std::uint32_t row, InternedKey key) {
  return store.get_str(row, key.value);
}

std::optional<bool> store_cell_matches(const ColumnStore& store, std::uint32_t row, InternedKey key,
                                       std::string_view text) {
  return store.cell_matches(row, key.value, text);
}

std::shared_ptr<const RowHashes> store_kept_text_hashes(const ColumnStore& store,
                                                        const column_store::TypedColumn* column) {
  // The lookup goes by the column's address, so hashes are found only for the very column object
  // they were kept for.
  return store.text_hashes != nullptr && column != nullptr ? store.text_hashes->lookup(column) : nullptr;
}

std::shared_ptr<const RowHashes> store_keep_text_hashes(const ColumnStore& store, InternedKey key,
                                                        std::shared_ptr<const RowHashes> hashes) {
  // Null means that nothing was kept, and this function's handle to the hashes is then released.
  // The column is found again from its key because the insertion takes the store's own handle to
  // it, not a raw pointer.
  if (store.text_hashes == nullptr || store.schema == nullptr) return nullptr;
  const auto slot = store.schema->slot_of(key.value);
  if (!slot || *slot >= store.columns.size() || store.columns[*slot] == nullptr) return nullptr;
  return store.text_hashes->insert(store.columns[*slot], std::move(hashes));
}

std::span<const std::uint32_t> store_row_node_list(const ColumnStore* store) {
  return store != nullptr ? store->row_node_list() : std::span<const std::uint32_t>();
}

std::optional<std::int64_t> column_timestamp_micros(const ColumnStore& store, const column_store::TypedColumn& column,
                                                    std::uint32_t row) {
  // An empty answer does not prove that the cell is null: it also covers columns of another kind
  // and stores with further layers, so the caller needs another way to read those.
  if (column.kind() != ColumnKind::timestamp || !typed_layer_is_whole(store)) return std::nullopt;
  if (row >= store.rows || store.row_is_absent(row)) return std::nullopt;
  // The enum's number serves as the variant index here, so the order of the kinds must match the
  // order of the alternatives.
  const auto& cells = std::get<static_cast<std::size_t>(ColumnKind::timestamp)>(column.cells());
  const std::span<const std::int64_t> values = cells.values.as_span();
  const std::span<const std::uint8_t> nulls = cells.nulls.as_span();
  // The row is checked against both spans as well as the store's row count, since their lengths
  // come from the column. A nonzero null byte marks a cell without a value.
  if (row >= values.size() || row >= nulls.size() || nulls[row] != 0) return std::nullopt;
  const std::int64_t micros = values[row];
  // The conversion is tried only for its range check: a number that makes no valid timestamp gives
  // no answer, and the raw number is returned otherwise.
  if (!column_store::timestamp_from_micros(micros)) return std::nullopt;
  return micros;
}

std::optional<std::int64_t> timestamp_whole_micros(const datatypes::LocalDateTime& timestamp) {
  // A fraction of 2,000 nanoseconds passes as 2 microseconds, while 1,500 is refused because
  // rounding it would make unequal timestamps compare as equal. Fractions of a full second or more
  // are refused too.
  if (timestamp.frac >= kNanosPerSecond || timestamp.frac % kNanosPerMicro != 0) return std::nullopt;
  return column_store::timestamp_to_micros(timestamp);
}

}  // namespace tessel::graph::storage
