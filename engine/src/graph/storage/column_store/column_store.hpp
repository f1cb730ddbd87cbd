#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/storage/column_store/cell_read.hpp"
#include "graph/storage/column_store/column_text_hashes.hpp"
#include "graph/storage/column_store/mapped_column_store.hpp"
#include "graph/storage/column_store/type_schema.hpp"
#include "graph/storage/column_store/typed_column.hpp"
#include "graph/storage/mapped/byte_buffer.hpp"
#include "graph/storage/mapped/mmap_or_vec.hpp"
#include "graph/storage/scan/str_view.hpp"

namespace tessel::graph::storage::column_store {

using SharedColumn = std::shared_ptr<TypedColumn>;
using DeclaredKinds = hashing::FlatHashMap<std::string, std::string>;
using RowProperties = std::vector<std::pair<PropertyKey, datatypes::Value>>;

// Which column a displaced entry held.
enum class DisplacedWhich : std::uint8_t { property = 0, id = 1, title = 2 };

// A column replaced while the store's displaced list was active, kept so a failed statement can put it
// back.
struct DisplacedColumn {
  SharedColumn column;
  DisplacedWhich which = DisplacedWhich::property;
  std::uint16_t slot = 0;
  bool next_segment = false;
};

// A (row, slot) cell nulled on top of the mapped base or the overflow bag.
inline std::uint64_t explicit_null_cell(std::uint32_t row, std::uint16_t slot) {
  return (std::uint64_t{row} << 16) | slot;
}
using ExplicitNulls = hashing::FlatHashSet<std::uint64_t>;

// The property table of one node type: one row per node, one typed column per property key, plus id
// and title columns. A read looks through the layers from the top: the typed columns, the explicit-null
// set, the mapped base, the overflow bag. Rows of a chain are numbered across its segments (at most two:
// a store and its continuation segment). Every part is shared by reference count between stores and
// snapshots and made unique before a write.
class ColumnStore {
 public:
  // Rows at which an armed store on a fork moves new rows into a continuation segment.
  static constexpr std::uint32_t kSplitRows = 16'384;

  ColumnStore();
  // One column per schema key, of the kind declared for its name ("mixed" when none is declared).
  static ColumnStore create(std::shared_ptr<TypeSchema> schema, const DeclaredKinds& declared, const StringInterner& names);
  // A copy sharing every part, with the next store id, the dirty flag set and split state 0.
  ColumnStore copy() const;

  // ---- reads (global rows) ----
  CellRead get(std::uint32_t row, PropertyKey key) const;
  StrView get_str(std::uint32_t row, PropertyKey key) const;
  // Non-null typed cells in slot order, then the lower layers' entries whose keys the typed layer
  // does not decide. `out` is cleared first.
  void row_properties(std::uint32_t row, RowProperties& out) const;
  std::vector<PropertyKey> row_keys(std::uint32_t row) const;
  bool row_has_property(std::uint32_t row, PropertyKey key) const;
  // Whether the cell is a text equal to `text` (a one-element list text matches its element); none when
  // the cell has no value.
  std::optional<bool> cell_matches(std::uint32_t row, PropertyKey key, std::string_view text) const;
  std::uint64_t total_rows() const;
  // The segment holding a global row and the row within it; none beyond the chain.
  std::optional<std::pair<const ColumnStore*, std::uint32_t>> locate(std::uint32_t row) const;

  // ---- reads (local rows of this segment) ----
  // The typed layer decides the cell: a non-null typed cell, or an explicit null.
  bool column_has_value(std::uint32_t row, PropertyKey key) const;
  std::optional<datatypes::Value> overflow_bag_read(std::uint32_t row, PropertyKey key) const;
  bool row_is_absent(std::uint32_t row) const { return row < absent_rows.size() && absent_rows[row] != 0; }
  bool is_explicit_null(std::uint32_t row, PropertyKey key) const;
  // The bag as bytes: the mapped base's when there is one, else this store's own.
  std::expected<std::optional<std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>>>, mapped::IoError>
  overflow_parts() const;
  std::optional<std::string> id_kind_name() const;
  std::optional<std::string> title_kind_name() const;

  // ---- writes ----
  bool set_value(std::uint32_t row, PropertyKey key, const datatypes::Value& value,
                 std::optional<std::string_view> declared_kind = std::nullopt);
  // Sets the cell of `slot` at a row of this segment (rows beyond it continue in the next segment).
  bool set_cell(std::uint32_t row, std::uint16_t slot, const datatypes::Value& value);
  std::uint16_t add_column(PropertyKey key, std::string_view kind_name);
  void push_id(const datatypes::Value& value);
  void push_title(const datatypes::Value& value);
  std::uint32_t push_row(std::span<const std::pair<PropertyKey, datatypes::Value>> properties);
  // Room for `more` rows past the tail segment's, asked for ahead of a run of pushes: see column_store_reserve.
  void reserve_rows(std::uint32_t more);
  bool set_title(std::uint32_t row, const datatypes::Value& value);
  void widen_column(std::uint16_t slot, const datatypes::Value& value);
  void replace_column(std::uint16_t slot, TypedColumn column);
  void replace_title_column(TypedColumn column);
  void activate_displaced_list() { displaced = std::vector<DisplacedColumn>{}; }
  std::vector<DisplacedColumn> take_pending_entries();
  // The next segment made writable, created when the continuation rules ask for one; none at the tail.
  ColumnStore* next_segment_mut();
  void init_pending(std::shared_ptr<TypeSchema> schema, const DeclaredKinds& declared, const StringInterner& names);
  // Statement rollback: drops columns from `count` on and installs the saved schema.
  void truncate_columns(std::shared_ptr<TypeSchema> saved_schema, std::size_t count);
  // Drops explicit nulls at or beyond `rows` or `slots`; releases the set when it becomes empty.
  void overlay_truncate(std::uint32_t rows, std::size_t slots);
  // Cuts the chain back to `n` rows (statement rollback removes rows from the tail segment).
  void truncate_rows(std::uint32_t n);
  void mark_absent(std::uint32_t row);
  // Statement rollback of a node removal: the row reads as present again.
  void clear_absent(std::uint32_t row);

  // ---- the node of each row (see `row_nodes`) ----
  static constexpr std::uint32_t kNoRowNode = 0xFFFF'FFFF;
  // The node of every row of this segment, or empty while the list is not kept in full.
  std::span<const std::uint32_t> row_node_list() const;
  // Names the node that took `row`, the row a push just added to this segment; ignored unless the list
  // holds every earlier row, so a list that missed a row stays short and is never read.
  void note_row_node(std::uint32_t row, std::uint32_t node);
  // Replaces the list whole: entry r names the node of row r (kNoRowNode when no node holds it).
  void set_row_nodes(std::vector<std::uint32_t> nodes);

  // ---- whole-store operations ----
  std::uint64_t memory_estimate() const;
  // What a spill can move out of the heap, over the whole chain.
  std::uint64_t heap_bytes() const;
  // An error naming the first file of the chain (columns, overflow record, mapped base) another process
  // truncated under its mapping.
  std::expected<void, mapped::IoError> check_intact() const;
  // Writes every segment's typed columns under `dir`/<store id>/ (later segments first) and maps them.
  std::expected<void, mapped::IoError> spill(const std::filesystem::path& dir);
  // Moves every row of the following segments into this one (nothing when this store has a mapped base).
  void flatten();
  // Global rows whose mixed cells (title included) or overflow composites satisfy `predicate`.
  std::set<std::uint32_t> scan_overflow_rows(const std::function<bool(const datatypes::Value&)>& predicate) const;

  // ---- fields (one segment) ----
  std::vector<SharedColumn> columns;
  std::vector<std::uint8_t> absent_rows;
  std::vector<std::uint32_t> slot_scratch;
  std::optional<std::vector<DisplacedColumn>> displaced;
  std::shared_ptr<TypeSchema> schema;
  std::shared_ptr<ExplicitNulls> explicit_nulls;
  SharedColumn id_column;
  SharedColumn title_column;
  std::shared_ptr<mapped::MmapOrVec<std::uint64_t>> overflow_offsets;
  std::shared_ptr<mapped::MmapByteBuffer> overflow_data;
  std::shared_ptr<const MappedColumnStore> mapped_base;
  std::uint64_t store_id = 0;
  // The columns from `fresh_from` on were added by the write `fresh_write` (see StorageGrowthMeter): their
  // cells were counted whole when they were made.
  std::uint64_t fresh_write = 0;
  std::size_t fresh_from = 0;
  std::shared_ptr<ColumnStore> next;
  // Row -> node, so that a scan can find a node's row without reading its record. Invariant: while it
  // holds exactly `rows` entries, every present (not absent) row r is the column row of node
  // (*row_nodes)[r], a node of this store's type. Kept by the node insertion roads (`note_row_node`), the
  // load and the fresh batch (`set_row_nodes`) and `truncate_rows`; a removal marks its row absent, which
  // is why the entry of a removed node's row may stay. Any other road that adds rows leaves it short.
  std::shared_ptr<std::vector<std::uint32_t>> row_nodes;
  // Text hashes of this store's columns for grouping readers; shared with copies of the store.
  std::shared_ptr<ColumnTextHashes> text_hashes = std::make_shared<ColumnTextHashes>();
  std::uint32_t rows = 0;
  bool dirty = true;
  std::uint8_t split_state = 0;  // 0 not armed, 1 armed, 2 decided

 private:
  std::optional<std::pair<ColumnStore*, std::uint32_t>> locate_mut(std::uint32_t row);
  ColumnStore& tail_mut(std::uint32_t& rows_before);
  bool has_overflow_bag() const { return overflow_offsets != nullptr && overflow_data != nullptr; }
  void set_explicit_null(std::uint32_t row, std::uint16_t slot, bool is_null);
  void displace(SharedColumn old, DisplacedWhich which, std::uint16_t slot);
};

// Row `row`'s record of an overflow bag: bytes [offsets[row], offsets[row + 1]) of the buffer; empty when
// either part is missing, the row is the last offset or beyond, the range is empty or ends past the data.
std::span<const std::uint8_t> byte_buffer_record_bytes(const mapped::MmapOrVec<std::uint64_t>* offsets,
                                                       const mapped::MmapByteBuffer* buffer, std::uint32_t row);
// The same record decoded.
RowProperties byte_buffer_read_record(const mapped::MmapOrVec<std::uint64_t>* offsets,
                                      const mapped::MmapByteBuffer* buffer, std::uint32_t row);

// Raw cells of a column resolved in advance with its segment (local rows; the chain is not followed):
// none beyond the segment's rows, for an absent row, past the null flags, for a null cell or another width.
std::optional<std::uint32_t> column_u32_value_at(const ColumnStore& segment, const TypedColumn& column,
                                                 std::uint32_t row);
std::optional<std::uint64_t> column_u64_value_at(const ColumnStore& segment, const TypedColumn& column,
                                                 std::uint32_t row);

// Makes a shared column uniquely held before a write: a heap copy with room to grow when the value fits
// its kind, a plain heap copy otherwise (the write that follows widens it).
TypedColumn& column_make_unique_for_write(SharedColumn& column, const datatypes::Value& value);

// Combines the kind names of two segments' id or title columns.
std::optional<std::string> merge_column_kind(std::optional<std::string> a, std::optional<std::string> b);

// The segment made uniquely held (copied first when shared).
ColumnStore& make_unique_segment(std::shared_ptr<ColumnStore>& segment);

}  // namespace tessel::graph::storage::column_store
