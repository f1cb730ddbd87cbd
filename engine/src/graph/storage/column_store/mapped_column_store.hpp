#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/storage/column_store/column_kind.hpp"
#include "graph/storage/column_store/overflow_record.hpp"
#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped/mapped_file.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/scan/str_view.hpp"

namespace tessel::graph::storage::column_store {

// Bytes [offset, offset + len) of the columns file.
struct Region {
  std::uint64_t offset = 0;
  std::uint64_t len = 0;

  bool empty() const { return len == 0; }
};

// A string column as it lies in the file: `offsets` holds one u64 END offset per row into `data`
// (row r is data[end(r-1), end(r)) with end(-1) = 0); `nulls` one byte per row, non-zero for null.
struct MappedStringColumn {
  Region data;
  Region offsets;
  Region nulls;
};

// A fixed-width column: `row_count` cells of the kind's width, and one null byte per row.
struct MappedFixedColumn {
  Region data;
  Region nulls;
  ColumnKind kind = ColumnKind::int64;
};

struct MappedColumnRef {
  bool is_string = false;
  std::uint32_t index = 0;
};

inline constexpr std::uint8_t kNoFixedId = 0xFF;

class TypedColumn;

// Cells a save appended to the file for rows whose values changed since the file was written: `rows` u32
// row numbers, `data` one cell per row (for strings the texts, with `offsets` one u64 end per row). The
// load puts them into the store's own columns, which every reader consults before the mapping.
struct MappedPatch {
  PropertyKey key;
  ColumnKind kind = ColumnKind::int64;
  Region rows;
  Region data;
  Region offsets;
};

// The read-only property table of one node type inside a mapped columns file. Every read decodes the
// bytes in place and never writes; writes go to the heap layer of the column store above it. A store
// built from a damaged file never reads outside the mapping: cells whose bytes lie outside it have no
// value.
struct MappedColumnStore {
  std::uint32_t row_count = 0;
  bool id_is_string = false;
  MappedStringColumn id_str;
  Region id_data;
  Region id_nulls;
  std::uint8_t id_kind = kNoFixedId;  // a `ColumnKind` code, or kNoFixedId for string ids
  MappedStringColumn title;
  std::vector<MappedFixedColumn> fixed_cols;
  std::vector<MappedStringColumn> str_cols;
  hashing::FlatHashMap<PropertyKey, MappedColumnRef, InternedKeyHash> col_map;
  Region overflow_offsets;
  Region overflow_data;
  bool has_overflow = false;
  std::vector<MappedPatch> patches;
  // The own columns the patches became at the load, by key. A column still the same object has not been
  // written since (a write copies a column held twice), so a save keeps its patch's bytes.
  std::vector<std::pair<PropertyKey, std::shared_ptr<const TypedColumn>>> patched_columns;
  std::shared_ptr<const mapped::MappedFile> bytes;
  // Held as long as the mapping is read: the pin of the generation directory the file was opened in, so
  // that pruning leaves that generation to every reader of this store (opaque here: pins belong to the
  // disk layout above the column stores).
  std::shared_ptr<const void> generation_pin;

  // "int64" ids when the id data holds 8 bytes per row (and there are rows), "uniqueid" otherwise.
  static std::uint8_t fixed_id_kind(std::uint32_t row_count, bool id_is_string, Region id_data);
  // Whether the title is an "int64" column (no offsets, some data) rather than a string column.
  bool title_is_int64() const { return title.offsets.empty() && !title.data.empty(); }

  std::optional<datatypes::Value> cell_by_key(std::uint32_t row, PropertyKey key) const;
  StrView cell_str_by_key(std::uint32_t row, PropertyKey key) const;
  // Non-null column cells (in key order), then the overflow record's entries; a key may appear twice.
  std::vector<std::pair<PropertyKey, datatypes::Value>> row_properties(std::uint32_t row) const;
  std::vector<PropertyKey> row_keys(std::uint32_t row) const;
  std::optional<datatypes::Value> row_id(std::uint32_t row) const;
  // A borrowed string id, not-string for a fixed id, absent otherwise (never owned).
  StrView row_id_str(std::uint32_t row) const;
  std::optional<datatypes::Value> row_title(std::uint32_t row) const;
  std::optional<std::string_view> property_kind_name(PropertyKey key) const;
  // The row's overflow record; none without a bag, for an empty range or one reaching past the data.
  std::optional<std::span<const std::uint8_t>> row_overflow_bytes(std::uint32_t row) const;
  // The whole bag as (offsets, data) bytes, when the file has one; an error when its regions lie
  // outside the file (a damaged file).
  std::expected<std::optional<std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>>>, mapped::IoError>
  overflow_parts() const;

  // Bytes of `region` starting `at` for `width` bytes; null when any of them lies outside the file.
  const std::uint8_t* region_bytes(Region region, std::uint64_t at, std::uint64_t width) const;
};

// Validates the string regions of the id, title and string columns (in that order); the first failure
// is returned.
std::optional<mapped::IoError> column_store_validate_regions(const MappedColumnStore& store, std::string_view type_name);

// "columns.bin string column '<type>.<column>' is corrupt: <reason> (refusing to load — rebuild the graph
// or restore the file from backup)", kind invalid data.
mapped::IoError columns_bin_corrupt_error(std::string_view type_name, std::string_view column, std::string_view reason);
mapped::IoError columns_bin_region_overflow_error(std::string_view type_name, std::string_view column,
                                                  std::string_view region);

// The fixed-width cell of `kind` at `cell` (little-endian); dates and timestamps outside the calendar's
// range read as `Null`.
datatypes::Value read_fixed_cell(ColumnKind kind, const std::uint8_t* cell);
std::uint64_t fixed_cell_width(ColumnKind kind);

}  // namespace tessel::graph::storage::column_store
