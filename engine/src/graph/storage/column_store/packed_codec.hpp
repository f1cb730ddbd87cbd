#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/column_store/typed_column.hpp"
#include "graph/storage/mapped/io_error.hpp"

namespace tessel::graph::storage::column_store {

// A packed column section: a u32 column count, then per column a u16 name length and name, a u16 type
// tag length and tag, a u64 blob length and the blob (all little-endian). Reserved names: "__id__",
// "__title__", "__overflow_offsets__" and "__overflow_data__"; every other name is a property.
inline constexpr std::uint32_t kMaxPackedColumns = 1'000'000;
inline constexpr std::size_t kMaxPackedNameBytes = 65'535;

// The error of a packed section whose bytes do not decode.
inline mapped::IoError invalid_packed_data(std::string message) {
  return mapped::io_error(mapped::IoErrorKind::InvalidData, std::move(message));
}

// Appends one record; the caller has checked that name and tag fit their 16-bit lengths.
void append_packed_record(std::vector<std::uint8_t>& out, std::string_view name, std::string_view tag,
                          std::span<const std::uint8_t> blob);

// The section bytes of a store. A name longer than 65,535 bytes is refused (its length would not fit
// the record). `delta` lets int64 columns use the delta-varint form when it is smaller.
std::expected<std::vector<std::uint8_t>, mapped::IoError> column_store_write_packed(const ColumnStore& store,
                                                                                    const StringInterner& names, bool delta);

std::expected<void, mapped::IoError> typed_column_write_packed(std::vector<std::uint8_t>& out, std::string_view name,
                                                               const TypedColumn& column, bool delta);

// One column record of a section as it lies in the bytes.
struct PackedRecord {
  std::string_view name;
  std::string_view tag;
  std::span<const std::uint8_t> blob;
};

// The records of a section that lie whole within `bytes`, which may be the first part of it still arriving:
// reading stops at the first record that does not read (for want of bytes or otherwise), so every record
// answered is the one the whole section holds at that position.
std::vector<PackedRecord> packed_records_within(std::span<const std::uint8_t> bytes);

// Columns decoded before the section was read, by record position (`packed_column_decode` of the record with
// the same row count and spill directory); the reader takes them instead of decoding those records again.
using EarlyColumns = std::vector<std::optional<std::expected<TypedColumn, mapped::IoError>>>;

// Rebuilds a store of `rows` rows from a section. Parts of 256 KiB or more go to spill files in
// `spill_dir` (when given) and are mapped read-only. The columns are decoded on up to `threads` threads; the
// store and the error of a broken section are the same for every thread count.
std::expected<ColumnStore, mapped::IoError> column_store_read_packed(std::shared_ptr<TypeSchema> schema, StringInterner& names,
                                                                     const DeclaredKinds& declared,
                                                                     std::span<const std::uint8_t> section,
                                                                     std::uint32_t rows,
                                                                     const std::optional<std::filesystem::path>& spill_dir,
                                                                     unsigned threads = 1, EarlyColumns early = {});

std::expected<TypedColumn, mapped::IoError> packed_column_decode(std::string_view tag, std::span<const std::uint8_t> blob,
                                                                 std::uint32_t rows,
                                                                 const std::optional<std::filesystem::path>& spill_dir,
                                                                 std::string_view name);

}  // namespace tessel::graph::storage::column_store
