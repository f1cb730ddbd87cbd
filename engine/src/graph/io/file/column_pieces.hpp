#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "graph/io/file/unified_columns.hpp"
#include "graph/storage/column_store/mapped_column_store.hpp"
#include "graph/storage/column_store/typed_column.hpp"

// The pieces a column of a store becomes in a type's column file, shared by the encoding of a store from
// memory and the extension of a mapped file with what was added since it was mapped.
namespace tessel::graph::io {

// Exactly `length` bytes: the bytes given, cut, or followed by a run of `fill`.
std::vector<Piece> fitted_pieces(std::span<const std::uint8_t> bytes, std::uint64_t length, std::uint8_t fill);

struct StringPieces {
  std::vector<Piece> data, offsets, nulls;
};

// A string column as data, one u64 end offset per row (no leading zero) and one null byte per row, for
// `rows` rows: rows past the column's own are null. Replacement strings make the column rebuilt.
StringPieces encode_string_column(const storage::column_store::StringCells& cells, std::uint64_t rows);

struct FixedView {
  std::string_view kind_name;
  std::uint64_t width = 0;
  std::span<const std::uint8_t> data;
  std::span<const std::uint8_t> nulls;
};

// The element bytes and null flags of a fixed-width column; none for a string or mixed column.
std::optional<FixedView> fixed_column_view(const storage::column_store::TypedColumn& column);

// The bytes of a region of a mapped column file; empty for an empty region or one reaching past the file.
std::span<const std::uint8_t> mapped_span(const storage::column_store::MappedColumnStore& mapping,
                                          storage::column_store::Region region);

// The column map of a mapped file as its document lists it: each property key with its column's kind and index,
// by key.
std::vector<ColMapEntry> mapped_col_map(const storage::column_store::MappedColumnStore& mapping);

}  // namespace tessel::graph::io
