#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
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

// The section bytes of a store in parts that, laid end to end, are `column_store_write_packed`'s bytes; the
// columns of a plain store are written side by side on up to `threads` threads, each into a part of its own.
struct PackedParts {
  std::vector<std::vector<std::uint8_t>> parts;
  std::vector<std::span<const std::uint8_t>> spans() const;
};
std::expected<PackedParts, mapped::IoError> column_store_write_packed_parts(const ColumnStore& store,
                                                                            const StringInterner& names, bool delta,
                                                                            unsigned threads);
// The same parts handed to `take` one by one in order as they are written (a wave of up to `threads` at a
// time), so that a caller that consumes each one holds a wave of the store's bytes rather than all of them.
// The first failure, of the writing or of `take`, stops the writing and is returned.
using PackedPartSink = std::function<std::expected<void, mapped::IoError>(std::vector<std::uint8_t>&& part)>;
std::expected<void, mapped::IoError> column_store_write_packed_waves(const ColumnStore& store,
                                                                     const StringInterner& names, bool delta,
                                                                     unsigned threads, const PackedPartSink& take);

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

// The record after those `packed_records_within(bytes)` answers, when its head lies within `bytes` and its
// blob does not yet: the record's name and where its blob begins and ends in the section.
struct PackedRecordArriving {
  std::string_view name;
  std::uint64_t blob_begin = 0;
  std::uint64_t blob_end = 0;
};
std::optional<PackedRecordArriving> packed_record_arriving(std::span<const std::uint8_t> bytes);

// Columns decoded before the section was read, by record position (`packed_column_decode` of the record with
// the same row count and spill directory); the reader takes them instead of decoding those records again.
using EarlyColumns = std::vector<std::optional<std::expected<TypedColumn, mapped::IoError>>>;

// Whether a store reader decodes its columns now or leaves them deferred until they are first read.
enum class ColumnDecoding : std::uint8_t { now, at_first_read };

// Rebuilds a store of `rows` rows from a section. Parts of 256 KiB or more go to spill files in
// `spill_dir` (when given) and are mapped read-only. The columns are decoded on up to `threads` threads; the
// store and the error of a broken section are the same for every thread count. Deferred columns
// (`at_first_read`, no spill directory) copy their records' bytes and decode them at their first read.
std::expected<ColumnStore, mapped::IoError> column_store_read_packed(std::shared_ptr<TypeSchema> schema, StringInterner& names,
                                                                     const DeclaredKinds& declared,
                                                                     std::span<const std::uint8_t> section,
                                                                     std::uint32_t rows,
                                                                     const std::optional<std::filesystem::path>& spill_dir,
                                                                     unsigned threads = 1, EarlyColumns early = {},
                                                                     ColumnDecoding decoding = ColumnDecoding::now);

// The error a store reader gives for a record that does not decode (the record's own when it tells of
// invalid data).
mapped::IoError packed_store_error(mapped::IoError error);

// A record's bytes, alive while `owner` is.
struct RecordBytes {
  std::shared_ptr<const void> owner;
  std::span<const std::uint8_t> bytes;
};
// Where a deferred column finds its record's bytes at its first read; its error is the column's fault as is.
using RecordBytesSource = std::function<std::expected<RecordBytes, mapped::IoError>()>;

// Where a deferred column may have its record's bytes written straight into arrays of its own: the bytes laid
// end to end over `parts`, whose lengths add up to the record's. Its error is the column's fault as is.
using RecordPartsSource =
    std::function<std::expected<void, mapped::IoError>(std::span<const std::span<std::uint8_t>> parts)>;

// A deferred column of one record (see `TypedColumn::deferred`): its kind from the tag (an unknown tag is
// refused here), its cells decoded at the first read from what `source` gives, with the error and the cells
// that `packed_column_decode` and the store reader would give. `saved_bytes` is the record's length. With
// `parts`, a string record is written into its offsets, text and null arrays in place and those become the
// cells (no copy of the record is held beside them); anything the checks refuse there is decoded again
// from `source`, so the error is the same.
std::expected<TypedColumn, mapped::IoError> packed_column_defer(std::string_view tag, std::uint32_t rows, std::string_view name,
                                                                std::uint64_t saved_bytes, RecordBytesSource source,
                                                                RecordPartsSource parts = {});
// The same, from a copy of `blob`.
std::expected<TypedColumn, mapped::IoError> packed_column_defer(std::string_view tag, std::span<const std::uint8_t> blob,
                                                                std::uint32_t rows, std::string_view name);

// One record's column. A string column's checks run on up to `threads` threads; its error is the same.
std::expected<TypedColumn, mapped::IoError> packed_column_decode(std::string_view tag, std::span<const std::uint8_t> blob,
                                                                 std::uint32_t rows,
                                                                 const std::optional<std::filesystem::path>& spill_dir,
                                                                 std::string_view name, unsigned threads = 1);

}  // namespace tessel::graph::storage::column_store
