#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "datatypes/temporal.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/scan/cell_time.hpp"
#include "graph/storage/scan/column_kind.hpp"
#include "graph/storage/scan/property_key.hpp"
#include "graph/storage/scan/reserve_ahead.hpp"
#include "graph/storage/scan/row_hashes.hpp"
#include "graph/storage/scan/str_view.hpp"

namespace tessel::graph::storage {

namespace column_store {
class ColumnStore;
class TypedColumn;
class TypeSchema;
}  // namespace column_store

// Reads of a node type's columns for operators that test cells in place: what a cell holds, asked without the
// store's layers and cell layouts, which stay the column store's own. The store and its columns are opaque
// here; a scan finds them once per type, takes their cells as spans once per column, and reads the cells of
// a block of rows through those spans inline, so a hot scan pays no call per cell.

using column_store::ColumnKind;
using column_store::kNotTextHash;
using column_store::PropertyKey;
using column_store::reserve_ahead;
using column_store::RowHashes;
using column_store::StrView;
using column_store::timestamp_from_micros;

// Whether the type's schema has a column for the property's key.
bool schema_has_column(const column_store::TypeSchema& schema, InternedKey key);

// The typed column holding the property `key` in the store's first segment; null for a null store, a store
// without a schema and a property the segment keeps in no column.
const column_store::TypedColumn* store_property_column(const column_store::ColumnStore* store, InternedKey key);
// The store's id and title columns; null when it keeps none.
const column_store::TypedColumn* store_id_column(const column_store::ColumnStore& store);
const column_store::TypedColumn* store_title_column(const column_store::ColumnStore& store);

// The rows of a store's first segment: a row is present when it lies below the segment's count and no removal
// marked it absent. Valid while the store is (a read does not change it).
struct SegmentRows {
  std::uint32_t count = 0;
  std::span<const std::uint8_t> absent;  // the absent flags; they may stop before the last row
  // The rows of every segment of the chain together (at most 2^32 - 1 counted).
  std::uint32_t chain_rows = 0;
  // Whether further segments follow this one.
  bool continues = false;
  // Whether the typed columns alone hold the store's cells: no mapped columns file, no overflow bag beneath.
  bool typed_only = false;

  bool is_absent(std::uint32_t row) const { return row < absent.size() && absent[row] != 0; }
  bool holds_present(std::uint32_t row) const { return row < count && !is_absent(row); }
};

// The first segment's rows of `store`; all empty for a null store.
SegmentRows store_segment_rows(const column_store::ColumnStore* store);
// The node of every row of the store's first segment; empty for a null store and while the list is not kept
// in full.
std::span<const std::uint32_t> store_row_node_list(const column_store::ColumnStore* store);

// The cells of one typed column, read in place (in the column's memory or mapping): the fixed-width kinds as
// one element and one null byte per row, a string column as its offsets and data bytes. The spans that do not
// belong to the column's kind are empty, and so are a string column's when some cell was replaced after it
// was written (its text then lives outside the data bytes). Valid while the column is.
struct ColumnCellSpans {
  ColumnKind kind = ColumnKind::mixed;
  std::span<const std::int64_t> i64;   // int64, and timestamps in microseconds since 1970-01-01T00:00:00
  std::span<const double> f64;         // float64
  std::span<const std::uint32_t> u32;  // uniqueid
  std::span<const std::uint8_t> flags; // boolean: non-zero is true
  std::span<const std::uint8_t> nulls; // non-zero: null
  std::span<const std::uint64_t> offsets;  // string: row r holds data bytes [offsets[r], offsets[r + 1])
  std::span<const std::uint8_t> data;

  // The cell of a fixed-width kind whose values are `values` at `row`; none for a null cell and a row beyond
  // the cells.
  template <class T>
  std::optional<T> fixed_at(std::span<const T> values, std::uint32_t row) const {
    if (row >= values.size() || row >= nulls.size() || nulls[row] != 0) return std::nullopt;
    return values[row];
  }
  std::optional<std::int64_t> int64_at(std::uint32_t row) const { return fixed_at(i64, row); }

  // The text of a string cell read from the data bytes; none for a null cell, a row beyond the cells, offsets
  // that name no bytes and a column whose texts are not all there.
  std::optional<std::string_view> text_at(std::uint32_t row) const {
    if (row >= nulls.size() || nulls[row] != 0 || std::size_t{row} + 1 >= offsets.size()) return std::nullopt;
    const std::uint64_t start = offsets[row];
    const std::uint64_t end = offsets[row + 1];
    if (start > end || end > data.size()) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(data.data() + start), end - start);
  }
};

// The kind of `column`, known without decoding cells kept deferred.
ColumnKind column_kind_of(const column_store::TypedColumn& column);
// The spans of `column` (its cells decoded first when they were kept deferred).
ColumnCellSpans column_cell_spans(const column_store::TypedColumn& column);

// The general reads of one cell of a column, for the kinds the spans do not cover: the value of a mixed cell
// in place (null for a column of another kind or a row beyond it), the cell as a value (none when null or
// beyond), its text (for string cells; other kinds read as not a text), and whether the row holds a value.
const datatypes::Value* column_mixed_cell(const column_store::TypedColumn& column, std::uint64_t row);
std::optional<datatypes::Value> column_cell_value(const column_store::TypedColumn& column, std::uint64_t row);
StrView column_cell_text(const column_store::TypedColumn& column, std::uint64_t row);
bool column_cell_has_value(const column_store::TypedColumn& column, std::uint64_t row);
// How many rows the column holds.
std::uint64_t column_row_count(const column_store::TypedColumn& column);

// The text of the property `key` at a row of the store's whole chain, through its layers.
StrView store_cell_text(const column_store::ColumnStore& store, std::uint32_t row, InternedKey key);

// Whether the text of the property `key` at a row of the store's whole chain equals `text` (a one-element list
// text matching as its element does); none when the cell has no value.
std::optional<bool> store_cell_matches(const column_store::ColumnStore& store, std::uint32_t row, InternedKey key,
                                       std::string_view text);

// The text hashes the store keeps for `column`; null when it keeps none.
std::shared_ptr<const RowHashes> store_kept_text_hashes(const column_store::ColumnStore& store,
                                                        const column_store::TypedColumn* column);
// Keeps `hashes` for the column of the property `key` (unless hashes were kept for it first) and answers the
// kept ones; null when the store keeps no hashes or has no such column.
std::shared_ptr<const RowHashes> store_keep_text_hashes(const column_store::ColumnStore& store, InternedKey key,
                                                        std::shared_ptr<const RowHashes> hashes);

// Finds the rows of a scan's nodes from a segment's row -> node list instead of their records. Nodes of a
// type mostly hold consecutive rows in node order, so the row after the last one found is tried first: a
// present row that the list gives to the node is its row (the list names the holder of every present row).
// A miss tells nothing; the caller reads the record and says where it was.
class ConsecutiveRows {
 public:
  // No segment: every guess misses.
  ConsecutiveRows() : ConsecutiveRows(kNoSegment, {}) {}
  // The rows of a segment and its row -> node list (`store_segment_rows`, `store_row_node_list`); `segment`
  // outlives the reader.
  ConsecutiveRows(const SegmentRows& segment, std::span<const std::uint32_t> row_nodes)
      : segment_(&segment), row_nodes_(row_nodes), absent_(segment.absent) {}

  // Whether the row after the last one found holds the node: `found` is then that row, and the next guess the
  // row after it. Called once per scanned node, so the lists are read through spans held here (valid while
  // the store is, which a read does not change) and the row comes back through `found`, not an optional:
  // both keep the scan loop's state in registers.
  bool take(std::uint32_t node, std::uint32_t& found) {
    const std::uint64_t row = next_;
    if (row >= row_nodes_.size() || row_nodes_[row] != node || (row < absent_.size() && absent_[row] != 0))
      return false;
    next_ = row + 1;
    found = static_cast<std::uint32_t>(row);
    return true;
  }

  // After a miss: the row the record gave (the next guess is the row after it), or none when the node holds
  // no present row of this segment.
  void resume_after(std::optional<std::uint32_t> row) { next_ = row ? *row + 1 : kNone; }

  // Whether `row` is a present row of this segment. Asked of the segment's rows, not of the lists held here:
  // neither need be as long as the segment (the row -> node list is empty while it is not kept in full, and
  // the absent flags of a store over a mapping stop at the last row a removal marked).
  bool holds_present(std::uint32_t row) const { return segment_->holds_present(row); }

 private:
  static constexpr std::uint64_t kNone = UINT64_MAX;
  static inline const SegmentRows kNoSegment{};
  const SegmentRows* segment_;
  std::span<const std::uint32_t> row_nodes_;
  // The segment's absent-row flags, held here for the guess.
  std::span<const std::uint8_t> absent_;
  std::uint64_t next_ = 0;
};

// The timestamp cell of `column` (a column of `store`) at `row` as microseconds since 1970-01-01T00:00:00.
// Trusted only where the typed cell alone decides the property: a store of one in-memory segment with no
// mapped base and no overflow bag beneath its columns. None otherwise, for a column of another kind, a row
// beyond the store, an absent row or a null cell, and for a count that names no representable timestamp
// (the property read gives null for it).
std::optional<std::int64_t> column_timestamp_micros(const column_store::ColumnStore& store,
                                                    const column_store::TypedColumn& column, std::uint32_t row);

// A timestamp as such a count, when its fraction is a whole number of microseconds (so that the count orders
// it exactly among stored cells); none otherwise.
std::optional<std::int64_t> timestamp_whole_micros(const datatypes::LocalDateTime& timestamp);

}  // namespace tessel::graph::storage
