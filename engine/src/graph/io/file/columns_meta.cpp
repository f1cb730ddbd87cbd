/*
 * Writes the column metadata document of a generation as JSON, finds it again on disk, and reads
 * it back with its checks. Writing renders the envelope to compact text, seals that text with a
 * checksum and replaces the file. Reading takes the file under a size limit, parses either the
 * envelope or the older bare list of types, checks the format number and the use of patches, and
 * looks at the seal last. Writers and readers are tied by field names: a name written here has to
 * appear in the matching field table, and its position in that table selects the member it fills.
 * Two further helpers work out how far a type's regions reach and turn a listed file name into a
 * path inside its directory.
 */
#include "graph/io/file/columns_meta.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include "codec/json/json_reader.hpp"
#include "codec/json/json_writer.hpp"
#include "codec/json/record_reader.hpp"
#include "codec/json/sealed_object.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/storage/disk/disk_graph_meta.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/mapped/io_error.hpp"

namespace tessel::graph::io {
namespace {

using codec::json::FieldSpec;
using codec::json::JsonError;
using codec::json::JsonLayout;
using codec::json::JsonReader;
using codec::json::JsonResult;
using codec::json::JsonWriter;

// A document is a few hundred bytes per column; anything near this is not one this program wrote.
constexpr std::uint64_t kColumnsMetaLimit = std::uint64_t{256} << 20;

// Errors about a document start with this text, so that they name the file they concern.
std::string label_of(const std::filesystem::path& path) {
  return "disk graph column metadata '" + path.string() + "'";
}

// ---- writing ----

void write_region(JsonWriter& out, std::string_view name, const RegionMeta& region) {
  // Both numbers are written even for an empty region, because read_region marks neither of them
  // as one that may be missing.
  out.key(name);
  out.begin_object();
  out.key("offset");
  out.unsigned_int(region.offset);
  out.key("len");
  out.unsigned_int(region.len);
  out.end_object();
}

// The keys follow the order of the table in read_type. Everything up to has_overflow is always
// written; only the patches and the file checksum may be left out, and those two are the ones the
// reader marks Defaulted.
void write_type(JsonWriter& out, const ColumnTypeMeta& meta) {
  out.begin_object();
  out.key("type_name");
  out.string(meta.type_name);
  out.key("row_count");
  out.unsigned_int(meta.row_count);
  out.key("id_is_string");
  out.boolean(meta.id_is_string);
  write_region(out, "id_data", meta.id_data);
  write_region(out, "id_nulls", meta.id_nulls);
  write_region(out, "id_str_data", meta.id_str_data);
  write_region(out, "id_str_offsets", meta.id_str_offsets);
  write_region(out, "title_data", meta.title_data);
  write_region(out, "title_offsets", meta.title_offsets);
  write_region(out, "title_nulls", meta.title_nulls);
  out.key("col_map");
  out.begin_array();
  for (const ColMapEntry& entry : meta.col_map) {
    out.begin_object();
    out.key("key_u64");
    out.unsigned_int(entry.key_u64);
    out.key("col_type_str");
    out.string(entry.col_type_str);
    // The index points into fixed_cols or str_cols, depending on the column type, so the order of
    // those two lists must not change between filling the map and writing it.
    out.key("idx");
    out.unsigned_int(entry.idx);
    out.end_object();
  }
  out.end_array();
  out.key("fixed_cols");
  out.begin_array();
  for (const FixedColMeta& column : meta.fixed_cols) {
    out.begin_object();
    out.key("col_type_str");
    out.string(column.col_type_str);
    write_region(out, "data", column.data);
    write_region(out, "nulls", column.nulls);
    out.end_object();
  }
  out.end_array();
  out.key("str_cols");
  out.begin_array();
  for (const StrColMeta& column : meta.str_cols) {
    out.begin_object();
    write_region(out, "data", column.data);
    write_region(out, "offsets", column.offsets);
    write_region(out, "nulls", column.nulls);
    out.end_object();
  }
  out.end_array();
  write_region(out, "overflow_offsets", meta.overflow_offsets);
  write_region(out, "overflow_data", meta.overflow_data);
  out.key("has_overflow");
  out.boolean(meta.has_overflow);
  // Written only where there are patches, so that a type without any reads as format 2 wrote it.
  if (!meta.patches.empty()) {
    out.key("patches");
    out.begin_array();
    // A patch lists the rows it touches next to their data, and its offsets are written for every
    // kind of column since the reader expects the field each time.
    for (const ColumnPatchMeta& patch : meta.patches) {
      out.begin_object();
      out.key("key_u64");
      out.unsigned_int(patch.key_u64);
      out.key("col_type_str");
      out.string(patch.col_type_str);
      write_region(out, "rows", patch.rows);
      write_region(out, "data", patch.data);
      write_region(out, "offsets", patch.offsets);
      out.end_object();
    }
    out.end_array();
  }
  // Left out when no checksum is set; on reading, the optional member then stays empty.
  if (meta.file_checksum) {
    out.key("file_checksum");
    out.begin_object();
    out.key("len");
    out.unsigned_int(meta.file_checksum->len);
    out.key("crc32");
    out.unsigned_int(meta.file_checksum->crc32);
    out.end_object();
  }
  out.end_object();
}

void write_string_map(JsonWriter& out, std::string_view name, const std::map<std::string, std::string, std::less<>>& map) {
  out.key(name);
  out.begin_object();
  // The map is walked in key order, so equal maps give the same text and therefore the same seal.
  for (const auto& [key, value] : map) {
    out.key(key);
    out.string(value);
  }
  out.end_object();
}

// ---- reading ----

JsonResult<RegionMeta> read_region(JsonReader& reader) {
  static constexpr std::array<FieldSpec, 2> kFields{{{"offset"}, {"len"}}};
  RegionMeta region;
  // The callback is given the field's position in the table: 0 fills the offset and 1 the length.
  // Changing the order of the table means changing this choice with it.
  auto done = codec::json::read_record(reader, "struct RegionMeta", kFields, [&](std::size_t field) -> JsonResult<void> {
    return codec::json::assign_read(reader.read_u64(), field == 0 ? region.offset : region.len);
  });
  if (!done) return std::unexpected(done.error());
  return region;
}

// Lets the record readers below store a region directly into a member and hand on an error in the
// same form as for plain numbers.
JsonResult<void> read_region_into(JsonReader& reader, RegionMeta& target) {
  return codec::json::assign_read(read_region(reader), target);
}

JsonResult<ColMapEntry> read_col_map_entry(JsonReader& reader) {
  static constexpr std::array<FieldSpec, 3> kFields{{{"key_u64"}, {"col_type_str"}, {"idx"}}};
  ColMapEntry entry;
  auto done = codec::json::read_record(reader, "struct ColMapEntry", kFields, [&](std::size_t field) -> JsonResult<void> {
    switch (field) {
      case 0: return codec::json::assign_read(reader.read_u64(), entry.key_u64);
      case 1: return codec::json::assign_read(reader.read_string(), entry.col_type_str);
      // The default branch takes the last field of the table, here and in the readers below. A
      // field added to a table without a case of its own would end up in this branch and overwrite
      // the wrong member.
      default: return codec::json::assign_read(reader.read_u64(), entry.idx);
    }
  });
  if (!done) return std::unexpected(done.error());
  return entry;
}

// The type name is kept as text and not checked here, so an unknown name still parses; whoever
// uses the column has to interpret it.
JsonResult<FixedColMeta> read_fixed_col(JsonReader& reader) {
  static constexpr std::array<FieldSpec, 3> kFields{{{"col_type_str"}, {"data"}, {"nulls"}}};
  FixedColMeta column;
  auto done = codec::json::read_record(reader, "struct FixedColMeta", kFields, [&](std::size_t field) -> JsonResult<void> {
    switch (field) {
      case 0: return codec::json::assign_read(reader.read_string(), column.col_type_str);
      case 1: return read_region_into(reader, column.data);
      default: return read_region_into(reader, column.nulls);
    }
  });
  if (!done) return std::unexpected(done.error());
  return column;
}

// Carries no type name, since being in this list already makes the column a string column.
JsonResult<StrColMeta> read_str_col(JsonReader& reader) {
  static constexpr std::array<FieldSpec, 3> kFields{{{"data"}, {"offsets"}, {"nulls"}}};
  StrColMeta column;
  auto done = codec::json::read_record(reader, "struct StrColMeta", kFields, [&](std::size_t field) -> JsonResult<void> {
    switch (field) {
      case 0: return read_region_into(reader, column.data);
      case 1: return read_region_into(reader, column.offsets);
      default: return read_region_into(reader, column.nulls);
    }
  });
  if (!done) return std::unexpected(done.error());
  return column;
}

// All five fields are expected. Whether patches may appear at all depends on the format number,
// which is not known at this depth and is checked once the whole envelope has been read.
JsonResult<ColumnPatchMeta> read_patch(JsonReader& reader) {
  static constexpr std::array<FieldSpec, 5> kFields{{{"key_u64"}, {"col_type_str"}, {"rows"}, {"data"}, {"offsets"}}};
  ColumnPatchMeta patch;
  auto done = codec::json::read_record(reader, "struct ColumnPatchMeta", kFields, [&](std::size_t field) -> JsonResult<void> {
    switch (field) {
      case 0: return codec::json::assign_read(reader.read_u64(), patch.key_u64);
      case 1: return codec::json::assign_read(reader.read_string(), patch.col_type_str);
      case 2: return read_region_into(reader, patch.rows);
      case 3: return read_region_into(reader, patch.data);
      default: return read_region_into(reader, patch.offsets);
    }
  });
  if (!done) return std::unexpected(done.error());
  return patch;
}

JsonResult<FileChecksumMeta> read_file_checksum(JsonReader& reader) {
  static constexpr std::array<FieldSpec, 2> kFields{{{"len"}, {"crc32"}}};
  FileChecksumMeta checksum;
  auto done = codec::json::read_record(reader, "struct FileChecksumMeta", kFields, [&](std::size_t field) -> JsonResult<void> {
    if (field == 0) return codec::json::assign_read(reader.read_u64(), checksum.len);
    // The length is a 64-bit number but the checksum is read as 32 bits, matching the members they
    // go to.
    return codec::json::assign_read(reader.read_u32(), checksum.crc32);
  });
  if (!done) return std::unexpected(done.error());
  return checksum;
}

template <class T, class Read>
JsonResult<void> read_list(JsonReader& reader, std::vector<T>& out, Read&& read) {
  // Elements are added to the list as they are read, so after an error it holds those before the
  // faulty one. The callers here then give up the whole document and do not use the partial list.
  return codec::json::read_sequence(reader, [&]() -> JsonResult<void> {
    auto element = read(reader);
    if (!element) return std::unexpected(element.error());
    out.push_back(std::move(*element));
    return {};
  });
}

JsonResult<ColumnTypeMeta> read_type(JsonReader& reader) {
  // The positions in this table are the case numbers of the switch below, so a new field needs a
  // change in both places. The last two are marked Defaulted, which lets documents written without
  // patches or a checksum be read.
  static constexpr std::array<FieldSpec, 18> kFields{{{"type_name"},
                                                      {"row_count"},
                                                      {"id_is_string"},
                                                      {"id_data"},
                                                      {"id_nulls"},
                                                      {"id_str_data"},
                                                      {"id_str_offsets"},
                                                      {"title_data"},
                                                      {"title_offsets"},
                                                      {"title_nulls"},
                                                      {"col_map"},
                                                      {"fixed_cols"},
                                                      {"str_cols"},
                                                      {"overflow_offsets"},
                                                      {"overflow_data"},
                                                      {"has_overflow"},
                                                      {"patches", codec::json::Presence::Defaulted},
                                                      {"file_checksum", codec::json::Presence::Defaulted}}};
  ColumnTypeMeta meta;
  auto done = codec::json::read_record(reader, "struct ColumnTypeMeta", kFields, [&](std::size_t field) -> JsonResult<void> {
    switch (field) {
      case 0: return codec::json::assign_read(reader.read_string(), meta.type_name);
      // Read as 32 bits, the width in which the row count is held in memory.
      case 1: return codec::json::assign_read(reader.read_u32(), meta.row_count);
      case 2: return codec::json::assign_read(reader.read_bool(), meta.id_is_string);
      case 3: return read_region_into(reader, meta.id_data);
      case 4: return read_region_into(reader, meta.id_nulls);
      case 5: return read_region_into(reader, meta.id_str_data);
      case 6: return read_region_into(reader, meta.id_str_offsets);
      case 7: return read_region_into(reader, meta.title_data);
      case 8: return read_region_into(reader, meta.title_offsets);
      case 9: return read_region_into(reader, meta.title_nulls);
      case 10: return read_list(reader, meta.col_map, read_col_map_entry);
      case 11: return read_list(reader, meta.fixed_cols, read_fixed_col);
      case 12: return read_list(reader, meta.str_cols, read_str_col);
      case 13: return read_region_into(reader, meta.overflow_offsets);
      case 14: return read_region_into(reader, meta.overflow_data);
      case 15: return codec::json::assign_read(reader.read_bool(), meta.has_overflow);
      case 16: return read_list(reader, meta.patches, read_patch);
      // The value is assigned to an optional, so its presence alone tells later code that the
      // document gave a checksum.
      default: return codec::json::assign_read(read_file_checksum(reader), meta.file_checksum);
    }
  });
  if (!done) return std::unexpected(done.error());
  return meta;
}

JsonResult<Envelope> read_envelope(JsonReader& reader) {
  // A document may lack the files and the sidecars, which then stay empty maps; the format and the
  // types are expected.
  static constexpr std::array<FieldSpec, 4> kFields{{{"format"},
                                                     {"types"},
                                                     {"files", codec::json::Presence::Defaulted},
                                                     {"sidecars", codec::json::Presence::Defaulted}}};
  Envelope envelope;
  auto done = codec::json::read_record(reader, "struct Envelope", kFields, [&](std::size_t field) -> JsonResult<void> {
    switch (field) {
      case 0: return codec::json::assign_read(reader.read_u32(), envelope.format);
      case 1: return read_list(reader, envelope.types, read_type);
      case 2: return codec::json::assign_read(codec::json::read_string_map(reader), envelope.files);
      default: return codec::json::assign_read(codec::json::read_string_map(reader), envelope.sidecars);
    }
  });
  if (!done) return std::unexpected(done.error());
  return envelope;
}

// Tests for white space at a position in UTF-8 text and, on a match, moves the position past it by
// 1, 2 or 3 bytes. Without a match the position stays as it was. The position must lie inside the
// text, as the first byte is read without a test.
bool is_unicode_space_start(std::string_view text, std::size_t& at) {
  // The bytes are compared as unsigned; where char is signed, a byte such as 0xC2 would be
  // negative and match none of the constants.
  const auto c = static_cast<unsigned char>(text[at]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) {
    ++at;
    return true;
  }
  // U+0085 and U+00A0 (C2 85 / C2 A0), U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
  if (c == 0xC2 && at + 1 < text.size()) {
    const auto d = static_cast<unsigned char>(text[at + 1]);
    if (d == 0x85 || d == 0xA0) {
      at += 2;
      return true;
    }
  }
  if (at + 2 < text.size()) {
    const auto d = static_cast<unsigned char>(text[at + 1]);
    const auto e = static_cast<unsigned char>(text[at + 2]);
    // U+2003, for instance, is E2 80 83: its third byte lies at or below 8A, so it matches and the
    // position moves on by 3.
    const bool space = (c == 0xE1 && d == 0x9A && e == 0x80) ||
                       (c == 0xE2 && d == 0x80 && (e <= 0x8A || e == 0xA8 || e == 0xA9 || e == 0xAF)) ||
                       (c == 0xE2 && d == 0x81 && e == 0x9F) || (c == 0xE3 && d == 0x80 && e == 0x80);
    if (space) {
      at += 3;
      return true;
    }
  }
  return false;
}

bool begins_with_list(std::string_view text) {
  std::size_t at = 0;
  // The body is empty because the test itself moves the position. For two spaces followed by "["
  // the loop stops at 2 and the answer is yes.
  while (at < text.size() && is_unicode_space_start(text, at)) {
  }
  // Text that is empty or all white space answers no and so goes to the envelope reader, which has
  // to report the error.
  return at < text.size() && text[at] == '[';
}

}  // namespace

// Follows symbolic links and accepts any kind of file, a directory too. Every failure of stat
// counts as absent, including a link without a target or a directory that may not be searched.
bool column_path_present(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Gives the smallest file length that holds every region of the type, or 0 if none is set. A
// region added to the metadata has to be noted here too, or a file too short for it would not be
// noticed by a comparison with this number.
std::uint64_t column_type_meta_max_region_end(const ColumnTypeMeta& meta) {
  std::uint64_t largest = 0;
  const auto note = [&](const RegionMeta& region) {
    std::uint64_t end = 0;
    // An end that does not fit in 64 bits becomes the largest number instead of wrapping to a
    // small one. Offset 64 with length 16 gives 80, while an offset 8 below the 64-bit limit with
    // length 16 gives the maximum, which no real file reaches.
    if (__builtin_add_overflow(region.offset, region.len, &end)) end = std::numeric_limits<std::uint64_t>::max();
    largest = std::max(largest, end);
  };
  // The regions every type has come first, as a fixed list; those of the columns and patches
  // follow in loops.
  for (const RegionMeta* region : {&meta.id_data, &meta.id_nulls, &meta.id_str_data, &meta.id_str_offsets,
                                   &meta.title_data, &meta.title_offsets, &meta.title_nulls, &meta.overflow_offsets,
                                   &meta.overflow_data})
    note(*region);
  for (const FixedColMeta& column : meta.fixed_cols) {
    note(column.data);
    note(column.nulls);
  }
  for (const StrColMeta& column : meta.str_cols) {
    note(column.data);
    note(column.offsets);
    note(column.nulls);
  }
  for (const ColumnPatchMeta& patch : meta.patches) {
    note(patch.rows);
    note(patch.data);
    note(patch.offsets);
  }
  return largest;
}

// Returns the text without a seal, which write_columns_meta_file adds.
std::string columns_meta_json(const Envelope& envelope) {
  JsonWriter out(JsonLayout::Compact);
  out.begin_object();
  // The format number is taken from the content, and envelope.format is not looked at. A single
  // type with patches raises the number for the whole document, as check_patches_allowed demands
  // on reading; without patches the plain number is kept.
  const bool patched = std::any_of(envelope.types.begin(), envelope.types.end(),
                                  [](const ColumnTypeMeta& meta) { return !meta.patches.empty(); });
  out.key("format");
  out.unsigned_int(patched ? kColumnsMetaFormat : kColumnsMetaPlainFormat);
  out.key("types");
  out.begin_array();
  for (const ColumnTypeMeta& meta : envelope.types) write_type(out, meta);
  out.end_array();
  // Both maps are written even when they are empty, although the reader could do without them.
  write_string_map(out, "files", envelope.files);
  write_string_map(out, "sidecars", envelope.sidecars);
  out.end_object();
  return std::move(out).take();
}

std::optional<std::filesystem::path> columns_meta_file_name(const std::filesystem::path& directory) {
  // The directory counts before the name: a JSON document in the segment directory is chosen over
  // a binary one beside that directory. Within one directory the binary names come first, so a
  // binary document hides a JSON one there and read_columns_meta then refuses it by name.
  for (const std::filesystem::path& dir : {directory / kColumnSegmentDir, directory}) {
    for (const char* name : {kColumnsMetaBinary, kColumnsMetaOldBinary, kColumnsMetaJson}) {
      if (column_path_present(dir / name)) return dir / name;
    }
  }
  return std::nullopt;
}

std::expected<void, IoError> check_columns_meta_format(std::string_view label, std::uint32_t format) {
  // Only the upper end is tested, so every lower number passes, including that of the plain
  // format.
  if (format <= kColumnsMetaFormat) return {};
  return std::unexpected(invalid_data(std::string(label) + " uses columns metadata format " + std::to_string(format) +
                                      ", but this library only supports up to format " +
                                      std::to_string(kColumnsMetaFormat) + ". Please upgrade tessel."));
}

namespace {

// A reader of an older format would skip the patches and serve the cells they replaced.
std::expected<void, IoError> check_patches_allowed(std::string_view label, const Envelope& envelope) {
  // Once the format check has passed, this can only mean the newest format. For the older list
  // form the number is the envelope's default, because that text carries none.
  if (envelope.format >= kColumnsMetaFormat) return {};
  for (const ColumnTypeMeta& meta : envelope.types) {
    if (!meta.patches.empty()) {
      return std::unexpected(invalid_data(std::string(label) + " lists column patches but uses columns metadata format " +
                                          std::to_string(envelope.format)));
    }
  }
  return {};
}

}  // namespace

// Tells the two forms apart by the first character after white space. Both end in the same
// envelope, so callers need not know which one was read.
std::expected<Envelope, IoError> parse_columns_meta_json(std::string_view text, std::string_view label) {
  JsonReader reader(text);
  const auto not_json = [&](const JsonError& error) {
    return invalid_data(std::string(label) + " is not valid JSON: " + error.text());
  };
  Envelope envelope;
  if (begins_with_list(text)) {
    // The older form: the list of types alone, without a format number.
    std::vector<ColumnTypeMeta> types;
    if (auto read = read_list(reader, types, read_type); !read) return std::unexpected(not_json(read.error()));
    // The reader has to be at the end of the text; anything left after the closing bracket is
    // refused as invalid JSON.
    if (auto end = reader.finish(); !end) return std::unexpected(not_json(end.error()));
    envelope.types = std::move(types);
    if (auto checked = check_patches_allowed(label, envelope); !checked) return std::unexpected(checked.error());
    return envelope;
  }
  auto read = read_envelope(reader);
  if (!read) return std::unexpected(not_json(read.error()));
  if (auto end = reader.finish(); !end) return std::unexpected(not_json(end.error()));
  // The check for a newer format runs before the one for patches, which lets any number from
  // kColumnsMetaFormat upwards through.
  if (auto checked = check_columns_meta_format(label, read->format); !checked) return std::unexpected(checked.error());
  if (auto checked = check_patches_allowed(label, *read); !checked) return std::unexpected(checked.error());
  return std::move(*read);
}

std::expected<Envelope, IoError> read_columns_meta(const std::filesystem::path& path) {
  const std::string label = label_of(path);
  // The name alone decides here, before the disk is touched; the content is not examined to find
  // the form.
  if (path.filename() != kColumnsMetaJson) {
    // The binary forms are written by other builds only; refusing them names the file rather than reading
    // it as something it is not.
    return std::unexpected(invalid_data(label + " is a binary form this build cannot read"));
  }
  struct stat info {};
  // Asking for the file's kind before opening it gives a missing file its own system error and
  // keeps the read off a directory or a pipe, where opening could fail oddly or wait for a writer.
  if (::stat(path.c_str(), &info) != 0) {
    return std::unexpected(storage::mapped::io_error_with_context("reading", path, IoError::from_errno(errno)));
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(invalid_data("reading '" + path.string() + "': not a regular file"));
  }
  auto text = storage::disk::read_bounded_file(path, kColumnsMetaLimit,
                                               label + " is larger than the 256 MiB a column metadata document may hold");
  if (!text) {
    // Invalid data is passed on unchanged, since the text handed to the read already names the
    // file. Other failures get the path added here.
    if (text.error().kind == IoErrorKind::InvalidData) return std::unexpected(text.error());
    return std::unexpected(storage::mapped::io_error_with_context("reading", path, text.error()));
  }
  // Parsed first, so that a cut or malformed text is refused as such; the checksum then refuses a change
  // that still parses.
  auto envelope = parse_columns_meta_json(*text, label);
  // The seal is looked at only when parsing succeeded, so a parse error is reported in preference
  // to a checksum error. Only a broken seal is refused; any other state lets the document through.
  if (envelope && codec::json::json_object_seal(*text) == codec::json::SealState::Broken) {
    return std::unexpected(invalid_data(label + " does not match its checksum"));
  }
  return envelope;
}

// Works on the text of the name alone: it neither asks the disk whether the file exists nor
// resolves links. Accepted names are relative and have no ".." anywhere, so "a/b" passes while
// "/a", "./a" and "a/../b" are refused.
std::expected<std::filesystem::path, IoError> resolve_column_file_name(const std::filesystem::path& directory,
                                                                      std::string_view name) {
  const auto refused = [&] {
    return std::unexpected(invalid_data("column metadata names a file outside its directory: '" + std::string(name) + "'"));
  };
  // A zero byte is refused because system calls take the path as a C string and would stop there,
  // opening a different file from the one that was checked.
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return refused();
  std::size_t start = 0;
  bool first = true;
  // Runs once per component, the last one included: with no further slash the component ends at
  // the end of the name and the next start lies one past it, which ends the loop.
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::string_view component = name.substr(start, slash - start);
    // Empty components come from doubled or trailing slashes and are skipped, so "a//b" is
    // accepted.
    if (!component.empty()) {
      if (component == "..") return refused();
      if (component == "." && first) return refused();
      // Cleared by the first real component. From then on a "." is allowed, as in "a/./b", whereas
      // one at the very start is refused.
      if (component != ".") first = false;
    }
    start = slash + 1;
  }
  if (first) return refused();  // nothing but separators and "."
  // The name is joined as given, without tidying, so "a/./b" keeps its dot in the result.
  return directory / std::filesystem::path(name);
}

// Writes under the JSON name, the only one read_columns_meta accepts, and returns the path
// written.
std::expected<std::filesystem::path, IoError> write_columns_meta_file(const std::filesystem::path& segment_dir,
                                                                      const Envelope& envelope) {
  const std::filesystem::path path = segment_dir / kColumnsMetaJson;
  // The seal is made from the finished text, so any change to the document has to happen before
  // this step; a later edit would make the reader report a checksum mismatch.
  const std::string sealed = codec::json::seal_json_object(columns_meta_json(envelope), codec::json::SealLayout::Compact);
  if (auto written = storage::disk::replace_file_through_sibling(path, sealed); !written) {
    return std::unexpected(written.error());
  }
  return path;
}

}  // namespace tessel::graph::io
