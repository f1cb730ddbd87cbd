#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/io_error.hpp"
#include "graph/storage/mapped/file_checksum.hpp"

// The column metadata document of a disk graph's column segment: per node type, where each column's bytes
// lie in that type's column file, and which file holds the type. Written as compact JSON
// ("columns_meta.json"); read from that form and from its older list form.
namespace tessel::graph::io {

using error::IoError;
using error::IoErrorKind;

// Bytes [offset, offset + len) of a type's column file; {0, 0} for a region never written.
struct RegionMeta {
  std::uint64_t offset = 0;
  std::uint64_t len = 0;
  bool operator==(const RegionMeta&) const = default;
};

struct ColMapEntry {
  std::uint64_t key_u64 = 0;
  std::string col_type_str;  // "string" or a fixed kind name
  std::uint64_t idx = 0;     // position in str_cols ("string") or fixed_cols
  bool operator==(const ColMapEntry&) const = default;
};

struct FixedColMeta {
  std::string col_type_str;
  RegionMeta data;
  RegionMeta nulls;
  bool operator==(const FixedColMeta&) const = default;
};

struct StrColMeta {
  RegionMeta data;
  RegionMeta offsets;
  RegionMeta nulls;
  bool operator==(const StrColMeta&) const = default;
};

// Cells of one property that take the place of the type's column (or stand for a column the file lacks) on
// the listed rows: a save that keeps the type's file appends these to its tail instead of rewriting it.
// `rows`: u32 row numbers, strictly increasing; `data`: one cell per row of the kind's width, or for "string"
// the texts' bytes, with `offsets` one u64 end offset per row (empty for the fixed kinds). Every listed cell
// holds a value.
struct ColumnPatchMeta {
  std::uint64_t key_u64 = 0;
  std::string col_type_str;
  RegionMeta rows;
  RegionMeta data;
  RegionMeta offsets;
  bool operator==(const ColumnPatchMeta&) const = default;
};

// The CRC-32 of a type's column file's first `len` bytes: the whole file as the generation that wrote the
// document left it. A later save that appends patches to the same file records the longer length and the CRC
// continued over the appended bytes, so every generation checks exactly the bytes it may read.
using FileChecksumMeta = storage::mapped::FileChecksum;

struct ColumnTypeMeta {
  std::string type_name;
  std::uint32_t row_count = 0;
  bool id_is_string = false;
  RegionMeta id_data;
  RegionMeta id_nulls;
  RegionMeta id_str_data;
  RegionMeta id_str_offsets;
  RegionMeta title_data;
  RegionMeta title_offsets;
  RegionMeta title_nulls;
  std::vector<ColMapEntry> col_map;
  std::vector<FixedColMeta> fixed_cols;
  std::vector<StrColMeta> str_cols;
  RegionMeta overflow_offsets;
  RegionMeta overflow_data;
  bool has_overflow = false;
  std::vector<ColumnPatchMeta> patches;  // format 3 only
  std::optional<FileChecksumMeta> file_checksum;  // none in documents written before files had checksums
  bool operator==(const ColumnTypeMeta&) const = default;
};

// The newest format read. A document is written in format 2 unless a type carries patches, which need 3,
// so that a generation without any stays readable by builds that know only format 2.
inline constexpr std::uint32_t kColumnsMetaFormat = 3;
inline constexpr std::uint32_t kColumnsMetaPlainFormat = 2;

struct Envelope {
  std::uint32_t format = kColumnsMetaPlainFormat;
  std::vector<ColumnTypeMeta> types;
  std::map<std::string, std::string, std::less<>> files;     // type name -> file relative to the segment
  std::map<std::string, std::string, std::less<>> sidecars;  // type name -> sidecar directory
};

inline constexpr const char* kColumnsMetaJson = "columns_meta.json";
inline constexpr const char* kColumnsMetaBinary = "columns_meta.v2.bin.zst";
inline constexpr const char* kColumnsMetaOldBinary = "columns_meta.bin.zst";
inline constexpr const char* kColumnSegmentDir = "seg_000";

// Whether the file-system entry's metadata can be read (following links); any failure counts as absent.
bool column_path_present(const std::filesystem::path& path);

// The largest end (offset + len, saturating) over every region of the meta, patches included; 0 without any.
std::uint64_t column_type_meta_max_region_end(const ColumnTypeMeta& meta);

// The compact JSON text of the document, "format" written as 3 when a type has patches and 2 otherwise.
std::string columns_meta_json(const Envelope& envelope);

// The document a reader of `directory` picks: its "seg_000", then itself; in each the binary forms before
// the JSON one; the first that exists. None when there is no document.
std::optional<std::filesystem::path> columns_meta_file_name(const std::filesystem::path& directory);

// Reads a document. Failures name it as "disk graph column metadata '<path>'": "... is not valid JSON: ...",
// "... uses columns metadata format N, but this library only supports up to format 3. Please upgrade
// tessel.", "... lists column patches but uses columns metadata format N", and the binary forms, which this build does not write, "... is a binary form this build cannot
// read". A read failure is "reading '<path>': <cause>".
std::expected<Envelope, IoError> read_columns_meta(const std::filesystem::path& path);

// Parses the JSON text of a document (the object or the older list form); `label` names it in errors.
std::expected<Envelope, IoError> parse_columns_meta_json(std::string_view text, std::string_view label);

std::expected<void, IoError> check_columns_meta_format(std::string_view label, std::uint32_t format);

// The directory joined with a name a document gives; a name that is empty, absolute, or holds a ".." or
// a leading "." component is refused: "column metadata names a file outside its directory: '<name>'".
std::expected<std::filesystem::path, IoError> resolve_column_file_name(const std::filesystem::path& directory,
                                                                      std::string_view name);

// Writes "columns_meta.json" into the segment directory through a temporary file renamed over it (a link
// at the name is replaced, never written through); answers its path.
std::expected<std::filesystem::path, IoError> write_columns_meta_file(const std::filesystem::path& segment_dir,
                                                                      const Envelope& envelope);

}  // namespace tessel::graph::io
