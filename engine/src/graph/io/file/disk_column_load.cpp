/*
 * Opens the column files of a saved graph as memory maps and registers a column store per node
 * type on the graph. load_disk_column_stores finds and parses the metadata document,
 * read_disk_column_metadata maps and checks the files it describes, and column_store_over_mapping
 * wraps each mapped store in one that can take later writes. For a type the order is bounds,
 * checksum, descriptor, patches, then text validation, so the regions are known to fit before
 * anything reads through them. Types without a named file share one mapping of "columns.bin", and
 * the stores of a segment share one generation pin.
 */
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/io/file/disk_column_load.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "codec/crc32.hpp"
#include "graph/io/file/column_patches.hpp"
#include "graph/io/file/column_sidecars.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/disk/generation_publish.hpp"
#include "graph/storage/mapped/io_error.hpp"

namespace tessel::graph::io {

using storage::column_store::ColumnKind;
using storage::column_store::MappedColumnStore;
using storage::column_store::Region;
using storage::mapped::MappedFile;

namespace {

// Copies the numbers without a bounds check; the caller of build_store has already compared the
// largest region end with the mapped length.
Region region_of(const RegionMeta& meta) { return {meta.offset, meta.len}; }

// All three parameters have the same type, so the compiler does not notice a swap: callers must
// keep the order data, offsets, nulls.
storage::column_store::MappedStringColumn string_column(const RegionMeta& data, const RegionMeta& offsets,
                                                        const RegionMeta& nulls) {
  return {region_of(data), region_of(offsets), region_of(nulls)};
}

// The mapped store of one type, its regions already known to lie inside the file.
std::expected<std::shared_ptr<MappedColumnStore>, IoError> build_store(const ColumnTypeMeta& meta,
                                                                       std::shared_ptr<const MappedFile> file) {
  const auto unreadable = [&](const std::string& reason) {
    return std::unexpected(
        invalid_data("disk graph column metadata for type '" + meta.type_name + "' is unreadable: " + reason));
  };
  auto store = std::make_shared<MappedColumnStore>();
  store->row_count = meta.row_count;
  store->id_is_string = meta.id_is_string;
  // Both id layouts take their null marks from id_nulls. The fields of the layout not chosen keep
  // their defaults.
  if (meta.id_is_string) {
    store->id_str = string_column(meta.id_str_data, meta.id_str_offsets, meta.id_nulls);
  } else {
    store->id_data = region_of(meta.id_data);
    store->id_nulls = region_of(meta.id_nulls);
  }
  // Must follow the branch above, because the kind is derived from the id_data region set there as
  // well as from the row count.
  store->id_kind = MappedColumnStore::fixed_id_kind(meta.row_count, meta.id_is_string, store->id_data);
  store->title = string_column(meta.title_data, meta.title_offsets, meta.title_nulls);
  // The fixed and string lists are filled before the column map, whose entries are checked against
  // their sizes and kinds.
  for (const FixedColMeta& column : meta.fixed_cols) {
    auto kind = parse_column_kind(column.col_type_str);
    if (!kind) return unreadable(kind.error());
    // A fixed column of the string kind would be read as cells of no width.
    if (*kind == ColumnKind::string) return unreadable("a fixed-width column has the kind 'string'");
    store->fixed_cols.push_back({region_of(column.data), region_of(column.nulls), *kind});
  }
  for (const StrColMeta& column : meta.str_cols) {
    store->str_cols.push_back(string_column(column.data, column.offsets, column.nulls));
  }
  for (const ColMapEntry& entry : meta.col_map) {
    auto kind = parse_column_kind(entry.col_type_str);
    if (!kind) return unreadable(kind.error());
    const bool is_string = *kind == ColumnKind::string;
    // With two fixed columns, idx 2 is refused because 2 >= 2, and idx 1 passes if fixed_cols[1]
    // has the kind the entry names. The bound is tested first, so the kind lookup stays inside the
    // list.
    const std::size_t columns = is_string ? store->str_cols.size() : store->fixed_cols.size();
    // An index past its list would make every read of the key leave the descriptor.
    if (entry.idx >= columns || (!is_string && store->fixed_cols[entry.idx].kind != *kind)) {
      return unreadable("column map entry " + std::to_string(entry.key_u64) + " names " + entry.col_type_str +
                        " column " + std::to_string(entry.idx) + ", which the metadata does not hold");
    }
    // A key listed twice keeps its later entry.
    store->col_map.insert_or_assign(entry.key_u64,
                                    storage::column_store::MappedColumnRef{is_string, static_cast<std::uint32_t>(entry.idx)});
  }
  store->overflow_offsets = region_of(meta.overflow_offsets);
  store->overflow_data = region_of(meta.overflow_data);
  store->has_overflow = meta.has_overflow;
  // The store's regions are offsets into this mapping, so the store holds a share of it for as
  // long as it lives.
  store->bytes = std::move(file);
  return store;
}

// The file's first `checksum.len` bytes against the CRC-32 its document records.
std::expected<void, IoError> check_column_file_checksum(const std::filesystem::path& path, const MappedFile& file,
                                                        const FileChecksumMeta& checksum) {
  // A file longer than the checksum's range is accepted: with len 100 and 120 mapped bytes, the
  // first 100 are hashed and the last 20 are left out. A shorter one must be refused here, before
  // the span below would run past the mapping.
  if (checksum.len > file.mapped_bytes()) {
    return std::unexpected(invalid_data("column file '" + path.string() + "' holds " + std::to_string(file.mapped_bytes()) +
                                        " bytes but its checksum covers " + std::to_string(checksum.len)));
  }
  const auto crc = codec::crc32_update(0, std::span<const std::uint8_t>(file.data(), checksum.len));
  if (crc != checksum.crc32) {
    return std::unexpected(
        invalid_data("column file '" + path.string() + "' does not match the checksum its column metadata records"));
  }
  return {};
}

}  // namespace

std::expected<std::shared_ptr<const MappedFile>, IoError> mmap_column_file_readonly(const std::filesystem::path& path) {
  auto file = MappedFile::open(path, storage::mapped::MapAccess::read_only);
  if (!file) return std::unexpected(storage::mapped::io_error_with_context("opening", path, file.error()));
  auto size = file->size();
  if (!size) return std::unexpected(storage::mapped::io_error_with_context("memory-mapping", path, size.error()));
  if (*size > storage::mapped::kMaxFileLength) {
    return std::unexpected(storage::mapped::io_error_with_context(
        "memory-mapping", path, invalid_data("memory map length overflows isize")));
  }
  // An empty file succeeds without a remap, since POSIX mmap rejects a length of zero.
  if (*size > 0) {
    if (auto mapped = file->remap(*size); !mapped) {
      return std::unexpected(storage::mapped::io_error_with_context("memory-mapping", path, mapped.error()));
    }
    file->shield_faults();
  }
  return std::make_shared<const MappedFile>(std::move(*file));
}

// The match is exact and case-sensitive, so "Int64" is refused. The error is bare text without a
// file or type name; build_store adds the type.
std::expected<ColumnKind, std::string> parse_column_kind(std::string_view tag) {
  static constexpr std::pair<std::string_view, ColumnKind> kKinds[] = {
      {"int64", ColumnKind::int64},   {"float64", ColumnKind::float64},     {"uniqueid", ColumnKind::uniqueid},
      {"bool", ColumnKind::boolean},  {"date", ColumnKind::date},           {"timestamp", ColumnKind::timestamp},
      {"string", ColumnKind::string}};
  for (const auto& [name, kind] : kKinds) {
    if (name == tag) return kind;
  }
  return std::unexpected("column type tag '" + std::string(tag) + "' is not one this version of tessel knows");
}

// Answers the stores in document order, possibly fewer than the document has types. A null
// `holder` makes the function acquire the pin itself, and a null `listed` means no file counts as
// unchanged, so no check is skipped on that ground.
std::expected<std::vector<std::pair<std::string, std::shared_ptr<const MappedColumnStore>>>, IoError>
read_disk_column_metadata(const std::filesystem::path& segment_dir, const Envelope& document, bool validate_text,
                          std::shared_ptr<const void> holder, const storage::disk::ListedFiles* listed) {
  std::vector<std::pair<std::string, std::shared_ptr<const MappedColumnStore>>> out;
  std::shared_ptr<const MappedFile> shared;
  // One pin for every store of the segment: its generation stays while any of them is read.
  const std::shared_ptr<const void> pin =
      holder != nullptr ? std::move(holder) : storage::disk::generation_pin_acquire(segment_dir);
  for (const ColumnTypeMeta& meta : document.types) {
    std::shared_ptr<const MappedFile> file;
    std::filesystem::path path;
    // A name in the document takes precedence over "columns.bin", and one that is refused or
    // cannot be mapped fails the whole read instead of falling back.
    if (const auto named = document.files.find(meta.type_name); named != document.files.end()) {
      auto resolved = resolve_column_file_name(segment_dir, named->second);
      if (!resolved) return std::unexpected(resolved.error());
      path = *resolved;
      // The name comes from the document: a file that cannot be mapped names the document too.
      auto mapped = mmap_column_file_readonly(path);
      if (!mapped) {
        return std::unexpected(storage::mapped::io_error_with_context("reading", segment_dir / kColumnsMetaJson, mapped.error()));
      }
      file = std::move(*mapped);
    } else if (path = segment_dir / "columns.bin"; column_path_present(path)) {
      // Mapped at the first type that needs it and reused by the later ones.
      if (shared == nullptr) {
        auto mapped = mmap_column_file_readonly(path);
        if (!mapped) return std::unexpected(mapped.error());
        shared = std::move(*mapped);
      }
      file = shared;
    } else {
      // With neither a named file nor "columns.bin", the type is left out of the result without an
      // error.
      continue;
    }
    // A region at offset 4096 with len 100 needs 4196 mapped bytes; 4195 are refused. The ends
    // saturate, so an overflowing sum cannot wrap round to a small number and pass.
    const std::uint64_t needed = column_type_meta_max_region_end(meta);
    if (needed > file->mapped_bytes()) {
      return std::unexpected(invalid_data("column file '" + path.string() + "' holds " +
                                          std::to_string(file->mapped_bytes()) + " bytes but the metadata for type '" +
                                          meta.type_name + "' needs " + std::to_string(needed)));
    }
    // The list is asked by path relative to the segment's parent, such as "seg_000/columns.bin".
    // An unchanged file skips the checksum and the text validation below, but not the bounds check
    // or the reading of patches.
    const bool as_saved =
        listed != nullptr && listed->unchanged(path.lexically_relative(segment_dir.parent_path()).string());
    // The open maps and reads the whole file anyway (its texts are checked next), so its checksum is
    // checked here, before any value of it is served.
    if (meta.file_checksum && !as_saved) {
      if (auto intact = check_column_file_checksum(path, *file, *meta.file_checksum); !intact) {
        return std::unexpected(intact.error());
      }
    }
    // Each fault names the file it lies in: the document's descriptor, or the column file's bytes.
    auto store = build_store(meta, std::move(file));
    // `file` has been moved into the store by now, so the errors from here on rely on `path`.
    if (!store) {
      return std::unexpected(storage::mapped::io_error_with_context("reading", segment_dir / kColumnsMetaJson, store.error()));
    }
    (*store)->generation_pin = pin;
    // The patches' rows and ends lie in the column file's tail: a fault there names that file.
    if (auto patches = read_column_patches(meta, **store, validate_text); !patches) {
      return std::unexpected(storage::mapped::io_error_with_context(
          "reading", path,
          invalid_data("the column patches of type '" + meta.type_name + "' are unreadable: " + patches.error())));
    }
    if (validate_text && !as_saved) {
      // The sense is the reverse of the checks above: a value here is the fault, and an empty
      // result means the regions passed.
      if (auto invalid = storage::column_store::column_store_validate_regions(**store, meta.type_name)) {
        return std::unexpected(storage::mapped::io_error_with_context("reading", path, *invalid));
      }
    }
    out.emplace_back(meta.type_name, std::move(*store));
  }
  return out;
}

std::shared_ptr<storage::column_store::ColumnStore> column_store_over_mapping(
    std::shared_ptr<const MappedColumnStore> mapped) {
  // The schema names the typed columns written since the load; the mapped keys are found through the
  // base's own column map, so it starts empty.
  auto store = std::make_shared<storage::column_store::ColumnStore>();
  store->schema = std::make_shared<storage::column_store::TypeSchema>();
  // Read before `mapped` is moved from below.
  store->rows = mapped->row_count;
  // No absent marks: the list grows at the first removal, so a row count a document inflates costs nothing.
  store->mapped_base = std::move(mapped);
  // Comes after mapped_base is set, since the new store has no other link to the mapped data and
  // its patches.
  apply_column_patches(*store);
  return store;
}

// All stores are read before the first is registered, so a fault in the document or a column file
// leaves the graph without any of them. Sidecars load last, so an error from them is returned with
// the stores already registered.
std::expected<void, IoError> load_disk_column_stores(const std::filesystem::path& generation_dir,
                                                     dir_graph::DirGraph& graph) {
  const auto document_path = columns_meta_file_name(generation_dir);
  // A directory without a metadata document is a success that registers nothing.
  if (!document_path) return {};
  auto document = read_columns_meta(*document_path);
  if (!document) return std::unexpected(document.error());
  // The document may lie in "seg_000" or in the generation directory itself, and the column files
  // are looked up beside it.
  const std::filesystem::path segment_dir = document_path->has_parent_path() ? document_path->parent_path() : generation_dir;
  // The variable's presence is what counts: even an empty value or "0" turns text validation off.
  // Bounds and checksums do not depend on it.
  const bool validate_text = std::getenv("TESSEL_SKIP_UTF8_VALIDATION") == nullptr;
  // The list speaks for the column files only under the document it seals.
  const auto listed = *document_path == generation_dir / "seg_000" / kColumnsMetaJson
                          ? storage::disk::read_listed_files(generation_dir)
                          : storage::disk::ListedFiles(generation_dir, {});
  auto stores = read_disk_column_metadata(segment_dir, *document, validate_text, nullptr, &listed);
  if (!stores) return std::unexpected(stores.error());
  for (auto& [type_name, mapped] : *stores) {
    storage::storage_register_column_store(graph_backend_for_write(graph), storage::InternedKey::from_name(type_name),
                                           column_store_over_mapping(std::move(mapped)));
  }
  return load_listed_column_sidecars(generation_dir, *document, graph);
}

}  // namespace tessel::graph::io
