#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "datatypes/value_payload.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/storage/column_store/le_bytes.hpp"
#include "graph/storage/column_store/packed_codec.hpp"
#include "graph/storage/column_store/spill_part.hpp"
#include "graph/storage/pages/huge_pages.hpp"
#include "text/single_quote.hpp"
#include "text/utf8.hpp"

// Decoding one column record of a packed section.
namespace tessel::graph::storage::column_store {

using text::single_quoted;

using mapped::IoError;
using mapped::IoErrorKind;

namespace {

IoError part_length_error(std::string_view name, std::string_view label, std::uint64_t actual, std::uint64_t expected) {
  return invalid_packed_data("packed column '" + std::string(name) + "." + std::string(label) + "' has " + std::to_string(actual) +
                 " bytes; expected " + std::to_string(expected));
}

struct FixedLayout {
  ColumnKind kind;
  std::uint64_t width;
  std::string_view label;
};

std::optional<FixedLayout> fixed_layout(std::string_view tag) {
  if (tag == "int64") return FixedLayout{ColumnKind::int64, 8, "i64"};
  if (tag == "timestamp") return FixedLayout{ColumnKind::timestamp, 8, "ts"};
  if (tag == "float64") return FixedLayout{ColumnKind::float64, 8, "f64"};
  if (tag == "uniqueid") return FixedLayout{ColumnKind::uniqueid, 4, "u32"};
  if (tag == "date" || tag == "datetime") return FixedLayout{ColumnKind::date, 4, "i32"};
  if (tag == "bool" || tag == "boolean") return FixedLayout{ColumnKind::boolean, 1, "bool"};
  return std::nullopt;
}

// Null flags: exactly `rows` bytes.
std::expected<mapped::MmapOrVec<std::uint8_t>, IoError> null_part(std::span<const std::uint8_t> bytes, std::uint32_t rows,
                                                                  const std::optional<std::filesystem::path>& dir,
                                                                  std::string_view name) {
  if (bytes.size() != rows) return std::unexpected(part_length_error(name, "null", bytes.size(), rows));
  return spill_or_copy_elements<std::uint8_t>(bytes, dir, "null");
}

template <class T>
std::expected<TypedColumn, IoError> fixed_column(ColumnKind kind, std::span<const std::uint8_t> values,
                                                 std::span<const std::uint8_t> nulls, std::uint32_t rows,
                                                 const std::optional<std::filesystem::path>& dir, std::string_view name,
                                                 std::string_view label) {
  auto flags = null_part(nulls, rows, dir, name);
  if (!flags) return std::unexpected(flags.error());
  auto elements = spill_or_copy_elements<T>(values, dir, label);
  if (!elements) return std::unexpected(elements.error());
  return TypedColumn(fixed_cells_of_kind(kind, FixedCells<T>{std::move(*elements), std::move(*flags)}));
}

std::expected<TypedColumn, IoError> decode_fixed(const FixedLayout& layout, std::string_view tag,
                                                 std::span<const std::uint8_t> blob, std::uint32_t rows,
                                                 const std::optional<std::filesystem::path>& dir, std::string_view name) {
  const std::uint64_t minimum = (layout.width + 1) * rows;
  if (blob.size() < minimum) {
    return std::unexpected(invalid_packed_data("column " + single_quoted(name) + " (" + std::string(tag) + "): blob too small (" +
                                   std::to_string(blob.size()) + " < " + std::to_string(minimum) + ")"));
  }
  const auto values = blob.first(layout.width * rows);
  const auto nulls = blob.subspan(layout.width * rows);
  switch (layout.width) {
    case 8:
      if (layout.kind == ColumnKind::float64) {
        return fixed_column<double>(layout.kind, values, nulls, rows, dir, name, layout.label);
      }
      return fixed_column<std::int64_t>(layout.kind, values, nulls, rows, dir, name, layout.label);
    case 4:
      if (layout.kind == ColumnKind::uniqueid) {
        return fixed_column<std::uint32_t>(layout.kind, values, nulls, rows, dir, name, layout.label);
      }
      return fixed_column<std::int32_t>(layout.kind, values, nulls, rows, dir, name, layout.label);
    default: return fixed_column<std::uint8_t>(layout.kind, values, nulls, rows, dir, name, layout.label);
  }
}

std::expected<TypedColumn, IoError> decode_delta(std::span<const std::uint8_t> blob, std::uint32_t rows,
                                                 const std::optional<std::filesystem::path>& dir, std::string_view name) {
  if (blob.size() < 2ull * rows) {
    return std::unexpected(invalid_packed_data("delta-varint column has " + std::to_string(blob.size()) + " bytes; " +
                                   std::to_string(rows) + " rows need at least " + std::to_string(2ull * rows)));
  }
  std::vector<std::uint8_t> values;
  reserve_on_huge_pages(values, 8ull * rows);
  std::size_t pos = 0;
  std::uint64_t sum = 0;
  for (std::uint32_t row = 0; row < rows; ++row) {
    std::uint64_t zigzag = 0;
    for (int byte_index = 0;; ++byte_index) {
      if (pos >= blob.size()) return std::unexpected(invalid_packed_data("delta-varint column ends mid-value"));
      const std::uint8_t byte = blob[pos++];
      if (byte_index == 9) {
        if (byte & 0x80) return std::unexpected(invalid_packed_data("delta-varint column has an over-long varint"));
        zigzag |= std::uint64_t{byte & 1u} << 63;
        break;
      }
      zigzag |= std::uint64_t{byte & 0x7Fu} << (7 * byte_index);
      if ((byte & 0x80) == 0) break;
    }
    sum += (zigzag >> 1) ^ (0 - (zigzag & 1));
    append_le<std::uint64_t>(values, sum);
  }
  const std::uint64_t trailing = blob.size() - pos;
  if (trailing != rows) {
    return std::unexpected(invalid_packed_data("delta-varint column has " + std::to_string(trailing) + " trailing null bytes; expected " +
                                   std::to_string(rows)));
  }
  return fixed_column<std::int64_t>(ColumnKind::int64, values, blob.subspan(pos), rows, dir, name, "i64");
}

// Text at least this long is checked in pieces side by side when threads are given.
constexpr std::size_t kParallelTextBytes = std::size_t{1} << 20;

// Whether the text is UTF-8, checked in pieces side by side: each piece starts at a byte that is not a
// continuation byte (at most three are skipped, so a longer run begins a piece, which then fails), so that
// pieces that are UTF-8 each make a text that is UTF-8. False tells only that some piece is not: the caller
// then checks the whole text in one pass, which names the first fault.
bool utf8_pieces_valid(std::string_view chars, unsigned threads) {
  const std::size_t pieces = std::min<std::size_t>(threads, chars.size() / kParallelTextBytes + 1);
  std::vector<std::size_t> starts(pieces + 1, chars.size());
  for (std::size_t k = 0; k < pieces; ++k) {
    std::size_t start = chars.size() / pieces * k;
    for (int skipped = 0; k > 0 && skipped < 3 && start < chars.size() &&
                          (static_cast<std::uint8_t>(chars[start]) & 0xC0) == 0x80;
         ++skipped) {
      ++start;
    }
    starts[k] = start;
  }
  std::atomic<bool> valid{true};
  parallel::for_each_index_parallel(pieces, threads, [&](std::size_t k) {
    const std::size_t begin = std::min(starts[k], chars.size());
    const std::size_t end = std::max(begin, std::min(starts[k + 1], chars.size()));
    if (text::utf8_check(chars.substr(begin, end - begin))) valid.store(false, std::memory_order_relaxed);
  });
  return valid.load();
}

// Whether every string offset is valid (see `decode_string`), checked in ranges side by side; false asks
// the caller for the one pass that names the first bad index.
bool offsets_valid(std::span<const std::uint8_t> blob, std::uint32_t rows, std::string_view chars, unsigned threads) {
  if (load_le<std::uint64_t>(blob.data()) != 0) return false;
  std::atomic<bool> valid{true};
  constexpr std::size_t kRange = 1 << 16;
  parallel::for_each_range_parallel(rows, kRange, threads, [&](std::size_t begin, std::size_t end) {
    std::uint64_t previous = load_le<std::uint64_t>(blob.data() + 8 * begin);
    for (std::size_t i = begin + 1; i <= end; ++i) {
      const auto offset = load_le<std::uint64_t>(blob.data() + 8 * i);
      if (offset > chars.size() || offset < previous || !text::is_char_boundary(chars, offset)) {
        valid.store(false, std::memory_order_relaxed);
        return;
      }
      previous = offset;
    }
  });
  return valid.load();
}

// The fault of a string record whose lengths agree (`offsets` holds rows + 1 little-endian offsets, the last
// the length of `text`): text that is not UTF-8, then the first offset that is not 0, decreases, lies past the
// text or inside a character.
std::optional<IoError> string_parts_fault(std::span<const std::uint8_t> offsets, std::span<const std::uint8_t> text,
                                          std::uint32_t rows, std::string_view name, unsigned threads) {
  const std::string_view chars(reinterpret_cast<const char*>(text.data()), text.size());
  const bool side_by_side = threads > 1 && chars.size() >= kParallelTextBytes;
  if (!side_by_side || !utf8_pieces_valid(chars, threads)) {
    if (const auto error = text::utf8_check(chars)) {
      return invalid_packed_data("column " + single_quoted(name) + " contains invalid UTF-8: " + text::utf8_error_text(*error));
    }
  }
  if (!side_by_side || !offsets_valid(offsets, rows, chars, threads)) {
    std::uint64_t previous = 0;
    for (std::uint64_t i = 0; i <= rows; ++i) {
      const auto offset = load_le<std::uint64_t>(offsets.data() + 8 * i);
      const bool valid = i == 0 ? offset == 0 : offset <= chars.size() && offset >= previous && text::is_char_boundary(chars, offset);
      if (!valid) return invalid_packed_data("column " + single_quoted(name) + " has invalid string offset at index " + std::to_string(i));
      previous = offset;
    }
  }
  return std::nullopt;
}

// The arrays a string record of `rows` rows and `saved_bytes` bytes is written into to become its cells:
// offsets (rows + 1), text (what the record's length leaves) and null flags (rows), laid end to end as the
// record lays them. They are grown unwritten: the record's read fills every byte of them or fails, and a
// failed read drops them.
struct StringArrays {
  mapped::FilledArray<std::uint64_t> offsets;
  mapped::FilledArray<std::uint8_t> text;
  mapped::FilledArray<std::uint8_t> nulls;

  std::span<std::uint8_t> offset_bytes() {
    return {reinterpret_cast<std::uint8_t*>(offsets.data()), offsets.size() * sizeof(std::uint64_t)};
  }
  std::array<std::span<std::uint8_t>, 3> laid() { return {offset_bytes(), std::span(text), std::span(nulls)}; }
};

// None when the record is too short to hold them: the whole record's decode then names the fault.
std::optional<StringArrays> string_arrays_for(std::uint64_t saved_bytes, std::uint32_t rows) {
  const std::uint64_t offsets_bytes = 8ull * rows + 8;
  if (saved_bytes < offsets_bytes + rows) return std::nullopt;
  StringArrays arrays;
  reserve_on_huge_pages(arrays.offsets, rows + 1ull);
  reserve_on_huge_pages(arrays.text, saved_bytes - offsets_bytes - rows);
  arrays.offsets.resize(rows + 1ull);
  arrays.text.resize(saved_bytes - offsets_bytes - rows);
  arrays.nulls.resize(rows);
  return arrays;
}

// The cells of arrays a record was written into, or the record's fault; none when the text length the record
// holds (its last offset) is not the one its length leaves: the whole record's decode then names the fault.
std::expected<std::optional<ColumnCells>, IoError> string_cells_of(StringArrays arrays, std::uint32_t rows,
                                                                   std::string_view name, unsigned threads) {
  if (load_le<std::uint64_t>(arrays.offset_bytes().data() + 8ull * rows) != arrays.text.size()) return std::nullopt;
  if (auto fault = string_parts_fault(arrays.offset_bytes(), arrays.text, rows, name, threads)) {
    return std::unexpected(std::move(*fault));
  }
  StringCells cells;
  cells.offsets = mapped::MmapOrVec<std::uint64_t>::from_heap(std::move(arrays.offsets));
  cells.data = mapped::MmapByteBuffer::from_heap(std::move(arrays.text));
  cells.nulls = mapped::MmapOrVec<std::uint8_t>::from_heap(std::move(arrays.nulls));
  return ColumnCells(std::in_place_index<6>, std::move(cells));
}

std::expected<TypedColumn, IoError> decode_string(std::span<const std::uint8_t> blob, std::uint32_t rows,
                                                  const std::optional<std::filesystem::path>& dir, std::string_view name,
                                                  unsigned threads) {
  const std::uint64_t offsets_bytes = 8ull * rows + 8;
  if (blob.size() < offsets_bytes) {
    return std::unexpected(invalid_packed_data("column " + single_quoted(name) + " (string): blob too small for offsets (" +
                                   std::to_string(blob.size()) + " < " + std::to_string(offsets_bytes) + ")"));
  }
  const auto text_size = load_le<std::uint64_t>(blob.data() + 8ull * rows);
  std::uint64_t rest = 0;
  if (__builtin_add_overflow(text_size, std::uint64_t{rows}, &rest)) {
    return std::unexpected(invalid_packed_data("string data size overflow"));
  }
  if (blob.size() - offsets_bytes != rest) {
    return std::unexpected(invalid_packed_data("column " + single_quoted(name) + " (string): data+nulls has " +
                                   std::to_string(blob.size() - offsets_bytes) + " bytes; expected " + std::to_string(rest)));
  }
  const auto text = blob.subspan(offsets_bytes, text_size);
  if (auto fault = string_parts_fault(blob.first(offsets_bytes), text, rows, name, threads)) {
    return std::unexpected(std::move(*fault));
  }
  StringCells cells;
  auto offsets = spill_or_copy_elements<std::uint64_t>(blob.first(offsets_bytes), dir, "off");
  if (!offsets) return std::unexpected(offsets.error());
  auto data = spill_or_copy_bytes(text, dir, "str");
  if (!data) return std::unexpected(data.error());
  auto nulls = null_part(blob.subspan(offsets_bytes + text_size), rows, dir, name);
  if (!nulls) return std::unexpected(nulls.error());
  cells.offsets = std::move(*offsets);
  cells.data = std::move(*data);
  cells.nulls = std::move(*nulls);
  return TypedColumn(ColumnCells(std::in_place_index<6>, std::move(cells)));
}

}  // namespace

IoError packed_store_error(IoError error) {
  if (error.kind == IoErrorKind::InvalidData) return error;
  return invalid_packed_data("invalid packed column store: " + error.message);
}

std::expected<TypedColumn, IoError> packed_column_defer(std::string_view tag, std::uint32_t rows, std::string_view name,
                                                        std::uint64_t saved_bytes, RecordBytesSource source,
                                                        RecordPartsSource parts) {
  ColumnKind kind = ColumnKind::mixed;
  if (const auto layout = fixed_layout(tag)) {
    kind = layout->kind;
  } else if (tag == "int64d") {
    kind = ColumnKind::int64;
  } else if (tag == "string") {
    kind = ColumnKind::string;
  } else if (tag != "mixed") {
    return packed_column_decode(tag, {}, rows, std::nullopt, name);  // the unknown tag's own error
  }
  if (kind != ColumnKind::string) parts = nullptr;
  auto decode = [source = std::move(source), parts = std::move(parts), tag = std::string(tag), name = std::string(name),
                 rows, saved_bytes]() -> std::expected<ColumnCells, IoError> {
    // A deferred column is decoded while a statement waits for it: its checks run side by side.
    const unsigned threads = std::clamp(parallel::available_parallelism(), 1u, 8u);
    if (auto arrays = parts ? string_arrays_for(saved_bytes, rows) : std::nullopt) {
      if (auto written = parts(arrays->laid()); !written) return std::unexpected(std::move(written.error()));
      auto cells = string_cells_of(std::move(*arrays), rows, name, threads);
      if (!cells) return std::unexpected(packed_store_error(std::move(cells.error())));
      if (*cells) return std::move(**cells);
    }
    auto record = source();
    if (!record) return std::unexpected(std::move(record.error()));
    auto column = packed_column_decode(tag, record->bytes, rows, std::nullopt, name, threads);
    if (!column) return std::unexpected(packed_store_error(std::move(column.error())));
    // A mixed record may hold fewer values than rows; the store reads the missing ones as null.
    while (column->row_count() < rows) column->push_null();
    return std::move(column->cells());
  };
  return TypedColumn::deferred(kind, rows, saved_bytes, std::move(decode));
}

std::expected<TypedColumn, IoError> packed_column_defer(std::string_view tag, std::span<const std::uint8_t> blob,
                                                        std::uint32_t rows, std::string_view name) {
  // The record's bytes are copied out, so that the section they arrived in can go while the column waits.
  auto saved = std::make_shared<const std::vector<std::uint8_t>>(blob.begin(), blob.end());
  return packed_column_defer(tag, rows, name, blob.size(), [saved]() -> std::expected<RecordBytes, IoError> {
    return RecordBytes{saved, *saved};
  });
}

std::expected<TypedColumn, IoError> packed_column_decode(std::string_view tag, std::span<const std::uint8_t> blob,
                                                         std::uint32_t rows,
                                                         const std::optional<std::filesystem::path>& spill_dir,
                                                         std::string_view name, unsigned threads) {
  if (const auto layout = fixed_layout(tag)) return decode_fixed(*layout, tag, blob, rows, spill_dir, name);
  if (tag == "int64d") return decode_delta(blob, rows, spill_dir, name);
  if (tag == "string") return decode_string(blob, rows, spill_dir, name, threads);
  if (tag == "mixed") {
    auto values = datatypes::decode_value_list_payload(blob, blob.size(), blob.size(), blob.size());
    if (!values) {
      return std::unexpected(
          mapped::io_error(IoErrorKind::Other, "codec error for " + single_quoted(name) + ": " + values.error().message()));
    }
    // A shorter list is padded by the store; a longer one would hold cells past the last row.
    if (values->size() > rows) {
      return std::unexpected(invalid_packed_data("packed column " + single_quoted(name) + " holds " + std::to_string(values->size()) +
                                     " values; the store has " + std::to_string(rows) + " rows"));
    }
    return TypedColumn(ColumnCells(std::in_place_index<7>, MixedCells{std::move(*values)}));
  }
  return std::unexpected(invalid_packed_data("column " + single_quoted(name) + " has an unknown type tag " + single_quoted(tag) +
                                 "; the file was written by a newer or incompatible tessel, or is damaged"));
}

}  // namespace tessel::graph::storage::column_store
