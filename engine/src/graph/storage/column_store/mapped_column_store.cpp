/*
 * Reads the cells of one node type straight out of a mapped columns file, turning a row number and
 * a key into a value. A cell read first asks the null byte whether the row has a value, then has
 * region_bytes turn a region-relative range into a checked pointer, and decodes the little-endian
 * bytes found there. Lookups by key try the key's column first and the row's overflow record
 * second, so the column wins when both hold the key. Damaged ranges give a read no value, while
 * column_store_validate_regions reports damage in string columns as an error.
 */
#include "graph/storage/column_store/mapped_column_store.hpp"

#include "datatypes/civil_date.hpp"
#include "graph/storage/column_store/le_bytes.hpp"
#include "graph/storage/mapped/access_advice.hpp"
#include "graph/storage/scan/cell_time.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::storage::column_store {

using datatypes::Value;
using mapped::IoError;
using mapped::IoErrorKind;

namespace {

// The view borrows the mapped bytes without copying, so it is valid only while the mapping is
// held.
std::string_view as_text(const std::uint8_t* bytes, std::uint64_t length) {
  return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)};
}

}  // namespace

// Callers find a cell at row * width, so this must agree with the number of bytes read_fixed_cell
// loads for the same kind: row 5 of a date column starts at byte 20, row 5 of an int64 column at
// byte 40.
std::uint64_t fixed_cell_width(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::uniqueid:
    case ColumnKind::date: return 4;
    case ColumnKind::boolean: return 1;
    default: return 8;
  }
}

// Does no bounds check: the caller passes a pointer for which region_bytes has already covered the
// full width of the kind.
Value read_fixed_cell(ColumnKind kind, const std::uint8_t* cell) {
  switch (kind) {
    case ColumnKind::int64: return Value::int64(load_le<std::int64_t>(cell));
    case ColumnKind::float64: return Value::float64(load_le<double>(cell));
    case ColumnKind::uniqueid: return Value::unique_id(load_le<std::uint32_t>(cell));
    case ColumnKind::boolean: return Value::boolean(*cell != 0);
    case ColumnKind::date: {
      const auto date = datatypes::date_from_days(load_le<std::int32_t>(cell));
      // A day count outside the calendar gives a Null value, not a missing one, so column_cell
      // still reports the cell as found and cell_by_key does not go on to the overflow record.
      return date ? Value::date(*date) : Value::null();
    }
    case ColumnKind::timestamp: {
      const auto timestamp = timestamp_from_micros(load_le<std::int64_t>(cell));
      return timestamp ? Value::timestamp(*timestamp) : Value::null();
    }
    default: return Value::null();
  }
}

// The kind is inferred from the region's size: with 10 rows, 80 bytes mean int64 ids and 40 bytes
// mean uniqueid. Zero rows would make an empty region match the int64 size, hence the row_count
// test.
std::uint8_t MappedColumnStore::fixed_id_kind(std::uint32_t row_count, bool id_is_string, Region id_data) {
  if (id_is_string) return kNoFixedId;
  const bool int64_ids = row_count > 0 && id_data.len == std::uint64_t{row_count} * 8;
  return static_cast<std::uint8_t>(int64_ids ? ColumnKind::int64 : ColumnKind::uniqueid);
}

// The range is tested against the region and then against the file, since a damaged region may
// itself reach past the end. For a region at offset 100 with length 40, at = 36 and width = 4 give
// file bytes 136 to 140, while at = 37 is refused. The sums are overflow-checked because offsets
// read from the file can be near the 64-bit maximum and would otherwise wrap to a small, passing
// value.
const std::uint8_t* MappedColumnStore::region_bytes(Region region, std::uint64_t at, std::uint64_t width) const {
  std::uint64_t end_in_region = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  if (bytes == nullptr || __builtin_add_overflow(at, width, &end_in_region) || end_in_region > region.len ||
      __builtin_add_overflow(region.offset, at, &start) || __builtin_add_overflow(start, width, &end) ||
      end > bytes->mapped_bytes()) {
    return nullptr;
  }
  return bytes->data() + start;
}

namespace {

// Whether the row has a value in a column with this null region: a non-empty region whose byte is 0.
bool row_present(const MappedColumnStore& store, Region nulls, std::uint32_t row) {
  if (nulls.empty()) return false;
  const std::uint8_t* flag = store.region_bytes(nulls, row, 1);
  return flag != nullptr && *flag == 0;
}

// Row r runs from the end of row r - 1 to its own end. With ends 3, 3, 8, row 0 is bytes 0 to 3,
// row 1 is empty and row 2 is bytes 3 to 8. Null rows are not recognised here, so callers ask
// row_present first.
std::optional<std::string_view> string_cell(const MappedColumnStore& store, const MappedStringColumn& column,
                                            std::uint32_t row) {
  // The row is widened to 64 bits before the multiplication, which would wrap in 32 bits from row
  // 536,870,912 on.
  const std::uint8_t* end_at = store.region_bytes(column.offsets, std::uint64_t{row} * 8, 8);
  if (end_at == nullptr) return std::nullopt;
  const auto end = load_le<std::uint64_t>(end_at);
  std::uint64_t start = 0;
  if (row > 0) {
    const std::uint8_t* start_at = store.region_bytes(column.offsets, (std::uint64_t{row} - 1) * 8, 8);
    if (start_at == nullptr) return std::nullopt;
    start = load_le<std::uint64_t>(start_at);
  }
  // Must come before end - start, which is unsigned and would wrap to a huge length.
  if (start > end) return std::nullopt;
  const std::uint8_t* text = store.region_bytes(column.data, start, end - start);
  // A null pointer matters only when there are bytes to read; an empty text needs none and comes
  // back as an empty view.
  if (text == nullptr && end > start) return std::nullopt;
  return as_text(text, end - start);
}

// The index in ref selects from str_cols or fixed_cols depending on is_string, and is used without
// a range check, so col_map must agree with both vectors.
std::optional<Value> column_cell(const MappedColumnStore& store, MappedColumnRef ref, std::uint32_t row) {
  if (ref.is_string) {
    const MappedStringColumn& column = store.str_cols[ref.index];
    if (!row_present(store, column.nulls, row)) return std::nullopt;
    const auto text = string_cell(store, column, row);
    return text ? std::optional(Value::string(std::string(*text))) : std::nullopt;
  }
  const MappedFixedColumn& column = store.fixed_cols[ref.index];
  if (!row_present(store, column.nulls, row)) return std::nullopt;
  const std::uint64_t width = fixed_cell_width(column.kind);
  const std::uint8_t* cell = store.region_bytes(column.data, std::uint64_t{row} * width, width);
  return cell ? std::optional(read_fixed_cell(column.kind, cell)) : std::nullopt;
}

}  // namespace

// A null or unreadable column cell does not end the lookup: the overflow record may still hold a
// value for the key.
std::optional<Value> MappedColumnStore::cell_by_key(std::uint32_t row, PropertyKey key) const {
  if (row >= row_count) return std::nullopt;
  if (const auto found = col_map.find(key); found != col_map.end()) {
    if (auto cell = column_cell(*this, found->second, row)) return cell;
  }
  const auto record = row_overflow_bytes(row);
  return record ? overflow_record_get(*record, key) : std::nullopt;
}

// Does the same lookup as cell_by_key but avoids copying column strings: those are borrowed from
// the mapping, while overflow strings are decoded into a new string and so returned as owned.
StrView MappedColumnStore::cell_str_by_key(std::uint32_t row, PropertyKey key) const {
  if (row >= row_count) return StrView::absent();
  if (const auto found = col_map.find(key); found != col_map.end()) {
    const MappedColumnRef ref = found->second;
    if (ref.is_string && row_present(*this, str_cols[ref.index].nulls, row)) {
      if (const auto text = string_cell(*this, str_cols[ref.index], row)) return StrView::borrowed(*text);
    } else if (!ref.is_string && row_present(*this, fixed_cols[ref.index].nulls, row)) {
      // A non-null fixed cell settles the answer without being decoded, and the overflow record is
      // not consulted.
      return StrView::not_string();
    }
  }
  const auto record = row_overflow_bytes(row);
  if (!record) return StrView::absent();
  auto value = overflow_record_get(*record, key);
  if (!value) return StrView::absent();
  // A stored Null is an entry too, so it answers not-string here, whereas a missing key answers
  // absent.
  if (!value->is(datatypes::ValueKind::String)) return StrView::not_string();
  return StrView::owned(std::move(value->as_string()));
}

std::vector<std::pair<PropertyKey, Value>> MappedColumnStore::row_properties(std::uint32_t row) const {
  std::vector<std::pair<PropertyKey, Value>> out;
  if (row >= row_count) return out;
  for (const auto& [key, ref] : col_map) {
    if (auto cell = column_cell(*this, ref, row)) out.emplace_back(key, std::move(*cell));
  }
  if (const auto record = row_overflow_bytes(row)) {
    for (auto& entry : overflow_record_decode(*record)) out.push_back(std::move(entry));
  }
  return out;
}

// Columns are judged by their null byte alone, without decoding the cell. Overflow keys are
// appended without a check for duplicates, so a key held in both places is listed twice.
std::vector<PropertyKey> MappedColumnStore::row_keys(std::uint32_t row) const {
  std::vector<PropertyKey> keys;
  if (row >= row_count) return keys;
  for (const auto& [key, ref] : col_map) {
    const Region nulls = ref.is_string ? str_cols[ref.index].nulls : fixed_cols[ref.index].nulls;
    if (row_present(*this, nulls, row)) keys.push_back(key);
  }
  if (const auto record = row_overflow_bytes(row)) {
    for (const PropertyKey key : overflow_record_keys(*record)) keys.push_back(key);
  }
  return keys;
}

std::optional<Value> MappedColumnStore::row_id(std::uint32_t row) const {
  if (row >= row_count) return std::nullopt;
  if (id_is_string) {
    if (!row_present(*this, id_str.nulls, row)) return std::nullopt;
    const auto text = string_cell(*this, id_str, row);
    return text ? std::optional(Value::string(std::string(*text))) : std::nullopt;
  }
  // kNoFixedId is not a ColumnKind code, so it has to be ruled out before the cast below.
  if (id_kind == kNoFixedId || !row_present(*this, id_nulls, row)) return std::nullopt;
  const auto kind = static_cast<ColumnKind>(id_kind);
  const std::uint64_t width = fixed_cell_width(kind);
  const std::uint8_t* cell = region_bytes(id_data, std::uint64_t{row} * width, width);
  return cell ? std::optional(read_fixed_cell(kind, cell)) : std::nullopt;
}

StrView MappedColumnStore::row_id_str(std::uint32_t row) const {
  if (row >= row_count) return StrView::absent();
  if (id_is_string) {
    if (!row_present(*this, id_str.nulls, row)) return StrView::absent();
    const auto text = string_cell(*this, id_str, row);
    return text ? StrView::borrowed(*text) : StrView::absent();
  }
  // Fixed ids go through row_id, so a null or unreadable id gives absent and not not-string.
  return row_id(row) ? StrView::not_string() : StrView::absent();
}

// Both title forms share title.nulls, which is why presence is tested before the form is chosen.
std::optional<Value> MappedColumnStore::row_title(std::uint32_t row) const {
  if (row >= row_count || !row_present(*this, title.nulls, row)) return std::nullopt;
  if (title_is_int64()) {
    const std::uint8_t* cell = region_bytes(title.data, std::uint64_t{row} * 8, 8);
    return cell ? std::optional(Value::int64(load_le<std::int64_t>(cell))) : std::nullopt;
  }
  const auto text = string_cell(*this, title, row);
  return text ? std::optional(Value::string(std::string(*text))) : std::nullopt;
}

std::optional<std::string_view> MappedColumnStore::property_kind_name(PropertyKey key) const {
  const auto found = col_map.find(key);
  if (found == col_map.end()) return std::nullopt;
  if (found->second.is_string) return column_kind_name(ColumnKind::string);
  return column_kind_name(fixed_cols[found->second.index].kind);
}

// Unlike string columns, the offsets here number row_count + 1, so a row's start and end lie side
// by side and one 16-byte read gets both. With offsets 0, 0, 25, row 0 has no record and row 1 has
// bytes 0 to 25.
std::optional<std::span<const std::uint8_t>> MappedColumnStore::row_overflow_bytes(std::uint32_t row) const {
  // row_count is widened before adding 1 so that the largest 32-bit count does not wrap to 0.
  if (!has_overflow || overflow_offsets.len / 8 < std::uint64_t{row_count} + 1 || row >= row_count) return std::nullopt;
  const std::uint8_t* at = region_bytes(overflow_offsets, std::uint64_t{row} * 8, 16);
  if (at == nullptr) return std::nullopt;
  const auto start = load_le<std::uint64_t>(at);
  const auto end = load_le<std::uint64_t>(at + 8);
  if (end <= start || end > overflow_data.len) return std::nullopt;
  const std::uint8_t* record = region_bytes(overflow_data, start, end - start);
  if (record == nullptr) return std::nullopt;
  return std::span(record, end - start);
}

// Three outcomes: an empty optional when there is no bag, an error when a region lies outside the
// file, and otherwise two spans that borrow the mapping. An empty data region is accepted even
// without a pointer.
std::expected<std::optional<std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>>>, IoError>
MappedColumnStore::overflow_parts() const {
  if (!has_overflow || overflow_offsets.empty()) return std::nullopt;
  const std::uint8_t* offsets = region_bytes(overflow_offsets, 0, overflow_offsets.len);
  const std::uint8_t* data = region_bytes(overflow_data, 0, overflow_data.len);
  if (offsets == nullptr || (data == nullptr && !overflow_data.empty())) {
    return std::unexpected(mapped::io_error(IoErrorKind::InvalidData, "columns.bin overflow regions lie outside the file"));
  }
  return std::pair(std::span(offsets, overflow_offsets.len), std::span(data, overflow_data.len));
}

IoError columns_bin_corrupt_error(std::string_view type_name, std::string_view column, std::string_view reason) {
  return mapped::io_error(IoErrorKind::InvalidData,
                          "columns.bin string column '" + std::string(type_name) + "." + std::string(column) +
                              "' is corrupt: " + std::string(reason) +
                              " (refusing to load \xE2\x80\x94 rebuild the graph or restore the file from backup)");
}

IoError columns_bin_region_overflow_error(std::string_view type_name, std::string_view column, std::string_view region) {
  return columns_bin_corrupt_error(type_name, column, std::string(region) + " region overflows usize");
}

namespace {

// The order of the checks matters: the regions are proved to lie inside the file first, because
// the later steps read through raw pointers and not through region_bytes.
std::optional<IoError> validate_string_column(const MappedColumnStore& store, const MappedStringColumn& column,
                                              std::string_view type_name, std::string_view name) {
  // A column with three empty regions counts as not stored and passes whatever the row count.
  if (column.data.empty() && column.offsets.empty() && column.nulls.empty()) return std::nullopt;
  // Without a mapping the length is 0, so every non-empty region fails below and the later uses of
  // store.bytes are not reached.
  const std::uint64_t file_length = store.bytes ? store.bytes->mapped_bytes() : 0;
  const std::pair<std::string_view, Region> regions[] = {
      {"data", column.data}, {"offsets", column.offsets}, {"nulls", column.nulls}};
  for (const auto& [region_name, region] : regions) {
    std::uint64_t end = 0;
    if (__builtin_add_overflow(region.offset, region.len, &end)) {
      return columns_bin_region_overflow_error(type_name, name, region_name);
    }
    if (end > file_length) {
      return columns_bin_corrupt_error(type_name, name, std::string(region_name) + " region extends past the file");
    }
  }
  const std::uint64_t rows = store.row_count;
  if (column.offsets.len < rows * 8) {
    return columns_bin_corrupt_error(type_name, name, "offsets region too small for the row count");
  }
  const std::string_view data =
      column.data.empty() ? std::string_view() : as_text(store.bytes->data() + column.data.offset, column.data.len);
  // The whole data region is checked once. Together with the boundary test on each offset below,
  // this makes every row's text valid UTF-8, which string_cell does not check again.
  if (const auto error = text::utf8_check(data)) {
    return columns_bin_corrupt_error(type_name, name, "invalid UTF-8: " + text::utf8_error_text(*error));
  }
  std::uint64_t previous = 0;
  for (std::uint64_t row = 0; row < rows; ++row) {
    const auto end = load_le<std::uint64_t>(store.bytes->data() + column.offsets.offset + row * 8);
    // Equal ends are allowed, being empty texts. With 8 data bytes, ends 3, 3, 8 pass, while 3, 2
    // fail at row 1 and a 9 fails at any row.
    if (end < previous || end > data.size()) {
      return columns_bin_corrupt_error(type_name, name,
                                       "non-monotonic or out-of-range offset at row " + std::to_string(row));
    }
    // Two-byte characters show the need: an end of 1 inside one is in range and ascending, yet
    // would leave both neighbouring rows with half a character.
    if (!text::is_char_boundary(data, end)) {
      return columns_bin_corrupt_error(type_name, name, "offset at row " + std::to_string(row) + " splits a UTF-8 code point");
    }
    previous = end;
  }
  return std::nullopt;
}

}  // namespace

// Covers string regions only. Fixed columns, int64 titles and the overflow bag are left to the
// bounds checks made at each read.
std::optional<IoError> column_store_validate_regions(const MappedColumnStore& store, std::string_view type_name) {
  if (store.id_is_string) {
    if (auto error = validate_string_column(store, store.id_str, type_name, "__id__")) return error;
  }
  if (!store.title_is_int64()) {
    if (auto error = validate_string_column(store, store.title, type_name, "__title__")) return error;
  }
  for (std::size_t i = 0; i < store.str_cols.size(); ++i) {
    if (auto error = validate_string_column(store, store.str_cols[i], type_name, "str_col[" + std::to_string(i) + "]")) {
      return error;
    }
  }
  // The checks read every text of the file; its pages go now, and a read faults back in from the page cache
  // the cells it asks for, so that an open does not hold every column it checked resident.
  if (store.bytes && store.bytes->is_mapped()) {
    mapped::advise_access(store.bytes->data(), store.bytes->mapped_bytes(), mapped::AccessAdvice::drop);
  }
  return std::nullopt;
}

}  // namespace tessel::graph::storage::column_store
