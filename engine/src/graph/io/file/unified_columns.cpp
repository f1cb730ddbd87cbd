#include "graph/io/file/unified_columns.hpp"

#include "graph/io/file/column_patches.hpp"
#include "graph/io/file/column_pieces.hpp"
#include "graph/io/file/column_tail_extension.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "codec/crc32.hpp"
#include "graph/storage/column_store/column_store_rebuild.hpp"
#include "graph/storage/column_store/overflow_section.hpp"
#include "graph/storage/mapped/file_checksum.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::io {

using storage::column_store::ColumnKind;
using storage::column_store::ColumnStore;
using storage::column_store::MappedColumnStore;
using storage::column_store::StringCells;
using storage::column_store::TypedColumn;

std::uint64_t Piece::size() const {
  switch (kind) {
    case Kind::Borrowed: return borrowed.size();
    case Kind::Owned: return owned.size();
    case Kind::Fill: return fill_count;
    case Kind::Empty: return 0;
  }
  return 0;
}

RegionMeta RegionBuilder::push_piece(Piece piece) {
  const std::uint64_t size = piece.size();
  const RegionMeta region{length_, size};
  if (size == 0) return region;
  chunks_.push_back(Chunk{length_, std::move(piece)});
  length_ += size;
  return region;
}

RegionMeta RegionBuilder::push_pieces(std::vector<Piece> pieces) {
  const std::uint64_t start = length_;
  for (Piece& piece : pieces) push_piece(std::move(piece));
  return {start, length_ - start};
}

std::vector<Piece> fitted_pieces(std::span<const std::uint8_t> bytes, std::uint64_t length, std::uint8_t fill) {
  std::vector<Piece> pieces;
  if (bytes.size() >= length) {
    pieces.push_back(Piece::of(bytes.first(static_cast<std::size_t>(length))));
  } else {
    pieces.push_back(Piece::of(bytes));
    pieces.push_back(Piece::fill(length - bytes.size(), fill));
  }
  return pieces;
}

StringPieces encode_string_column(const StringCells& cells, std::uint64_t rows) {
  StringPieces out;
  const std::span<const std::uint8_t> data = cells.data.bytes();
  const std::span<const std::uint64_t> offsets = cells.offsets.as_span();
  const std::span<const std::uint8_t> nulls = cells.nulls.as_bytes();
  const std::uint64_t own_rows = std::min<std::uint64_t>(nulls.size(), offsets.empty() ? 0 : offsets.size() - 1);
  const bool plain = cells.replacements.empty() && own_rows == nulls.size();
  if (plain) {
    out.data.push_back(Piece::of(data.first(static_cast<std::size_t>(std::min<std::uint64_t>(
        data.size(), own_rows == 0 ? 0 : offsets[static_cast<std::size_t>(own_rows)])))));
    const std::span<const std::uint64_t> ends =
        own_rows == 0 ? std::span<const std::uint64_t>() : offsets.subspan(1, static_cast<std::size_t>(own_rows));
    const std::span<const std::uint8_t> end_bytes(reinterpret_cast<const std::uint8_t*>(ends.data()), ends.size() * 8);
    out.offsets = fitted_pieces(end_bytes, std::min(own_rows, rows) * 8, 0);
    if (rows > own_rows) {
      // Rows the column never reached repeat the last end offset.
      const std::uint64_t last = own_rows == 0 ? 0 : offsets[static_cast<std::size_t>(own_rows)];
      std::vector<std::uint8_t> tail((rows - own_rows) * 8);
      for (std::uint64_t r = 0; r < rows - own_rows; ++r) std::memcpy(tail.data() + r * 8, &last, 8);
      out.offsets.push_back(Piece::own(std::move(tail)));
    }
    out.nulls = fitted_pieces(nulls.first(static_cast<std::size_t>(own_rows)), rows, 1);
    return out;
  }
  std::vector<std::uint8_t> text;
  std::vector<std::uint8_t> ends;
  std::vector<std::uint8_t> flags(static_cast<std::size_t>(rows), 1);
  text.reserve(data.size());
  ends.reserve(static_cast<std::size_t>(rows) * 8);
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (r < nulls.size() && nulls[r] == 0) {
      flags[r] = 0;
      if (const auto found = cells.replacements.find(static_cast<std::uint32_t>(r)); found != cells.replacements.end()) {
        text.insert(text.end(), found->second.begin(), found->second.end());
      } else if (r + 1 < offsets.size()) {
        const std::uint64_t start = offsets[r];
        const std::uint64_t end = offsets[r + 1];
        if (start <= end && end <= data.size()) text.insert(text.end(), data.begin() + start, data.begin() + end);
      }
    }
    const std::uint64_t end = text.size();
    const auto* at = reinterpret_cast<const std::uint8_t*>(&end);
    ends.insert(ends.end(), at, at + 8);
  }
  out.data.push_back(Piece::own(std::move(text)));
  out.offsets.push_back(Piece::own(std::move(ends)));
  out.nulls.push_back(Piece::own(std::move(flags)));
  return out;
}

std::optional<FixedView> fixed_column_view(const TypedColumn& column) {
  return std::visit(
      [&](const auto& cells) -> std::optional<FixedView> {
        using Cells = std::decay_t<decltype(cells)>;
        if constexpr (std::is_same_v<Cells, StringCells> ||
                      std::is_same_v<Cells, storage::column_store::MixedCells>) {
          return std::nullopt;
        } else {
          using T = typename decltype(cells.values)::value_type;
          return FixedView{column.kind_name(), sizeof(T), cells.values.as_bytes(), cells.nulls.as_bytes()};
        }
      },
      column.cells());
}

std::span<const std::uint8_t> mapped_span(const MappedColumnStore& mapping, storage::column_store::Region region) {
  const std::uint8_t* bytes = region.empty() ? nullptr : mapping.region_bytes(region, 0, region.len);
  if (bytes == nullptr) return {};
  return {bytes, static_cast<std::size_t>(region.len)};
}

std::vector<ColMapEntry> mapped_col_map(const MappedColumnStore& mapping) {
  std::vector<ColMapEntry> entries;
  entries.reserve(mapping.col_map.size());
  for (const auto& [key, ref] : mapping.col_map) {
    const std::string kind = ref.is_string ? "string"
                                           : std::string(storage::column_store::column_kind_name(
                                                 mapping.fixed_cols[ref.index].kind));
    entries.push_back(ColMapEntry{key, kind, ref.index});
  }
  std::sort(entries.begin(), entries.end(),
            [](const ColMapEntry& a, const ColMapEntry& b) { return a.key_u64 < b.key_u64; });
  return entries;
}

namespace {

bool fixed_kind(ColumnKind kind) { return static_cast<std::uint8_t>(kind) < static_cast<std::uint8_t>(ColumnKind::string); }

// A store whose base is a mapped file it has not changed since it was mapped.
bool unchanged_mapping(const ColumnStore& store) {
  const MappedColumnStore* mapping = store.mapped_base.get();
  if (mapping == nullptr || store.rows != mapping->row_count) return false;
  if (store.next != nullptr && store.next->total_rows() != 0) return false;
  if (store.explicit_nulls != nullptr && !store.explicit_nulls->empty()) return false;
  if (store.id_column != nullptr || store.title_column != nullptr || store.overflow_offsets != nullptr) return false;
  if (std::any_of(store.absent_rows.begin(), store.absent_rows.end(), [](std::uint8_t a) { return a != 0; })) return false;
  return std::none_of(store.columns.begin(), store.columns.end(),
                      [](const auto& column) { return column != nullptr && column->has_any_value(); });
}


RegionMeta push_mapped(RegionBuilder& file, const MappedColumnStore& mapping, storage::column_store::Region region) {
  if (region.empty()) return {};
  return file.push_piece(Piece::of(mapped_span(mapping, region)));
}

EncodedTypeColumns copy_mapping(std::string_view type_name, const MappedColumnStore& mapping) {
  EncodedTypeColumns out;
  ColumnTypeMeta& meta = out.meta;
  meta.type_name = std::string(type_name);
  meta.row_count = mapping.row_count;
  meta.id_is_string = mapping.id_is_string;
  RegionBuilder file;
  if (mapping.id_is_string) {
    meta.id_str_data = push_mapped(file, mapping, mapping.id_str.data);
    meta.id_str_offsets = push_mapped(file, mapping, mapping.id_str.offsets);
    meta.id_nulls = push_mapped(file, mapping, mapping.id_str.nulls);
  } else {
    meta.id_data = push_mapped(file, mapping, mapping.id_data);
    meta.id_nulls = push_mapped(file, mapping, mapping.id_nulls);
  }
  meta.title_data = push_mapped(file, mapping, mapping.title.data);
  meta.title_offsets = push_mapped(file, mapping, mapping.title.offsets);
  meta.title_nulls = push_mapped(file, mapping, mapping.title.nulls);
  for (const auto& column : mapping.fixed_cols) {
    FixedColMeta& fixed = meta.fixed_cols.emplace_back();
    fixed.col_type_str = std::string(storage::column_store::column_kind_name(column.kind));
    fixed.data = push_mapped(file, mapping, column.data);
    fixed.nulls = push_mapped(file, mapping, column.nulls);
  }
  for (const auto& column : mapping.str_cols) {
    StrColMeta& text = meta.str_cols.emplace_back();
    text.data = push_mapped(file, mapping, column.data);
    text.offsets = push_mapped(file, mapping, column.offsets);
    text.nulls = push_mapped(file, mapping, column.nulls);
  }
  meta.col_map = mapped_col_map(mapping);
  if (mapping.has_overflow) {
    meta.overflow_offsets = push_mapped(file, mapping, mapping.overflow_offsets);
    meta.overflow_data = push_mapped(file, mapping, mapping.overflow_data);
    meta.has_overflow = true;
  }
  out.total_len = file.length();
  out.chunks = std::move(file).take();
  return out;
}

// The store with every row in one segment and nothing layered over a mapping.
struct PlainStore {
  std::shared_ptr<const ColumnStore> holder;
  const ColumnStore* store = nullptr;
};

PlainStore plain_store(const ColumnStore& store, const storage::column_store::DeclaredKinds& declared,
                       const storage::StringInterner& names) {
  if (store.mapped_base != nullptr) {
    auto folded = std::make_shared<const ColumnStore>(storage::column_store::column_store_fold_overlay(store, declared, names));
    return {folded, folded.get()};
  }
  if (store.next != nullptr && store.next->total_rows() != 0) {
    auto flat = std::make_shared<ColumnStore>(store.copy());
    flat->flatten();
    return {flat, flat.get()};
  }
  return {nullptr, &store};
}

void push_string_group(RegionBuilder& file, StringPieces pieces, RegionMeta& data, RegionMeta& offsets,
                       RegionMeta& nulls) {
  data = file.push_pieces(std::move(pieces.data));
  offsets = file.push_pieces(std::move(pieces.offsets));
  nulls = file.push_pieces(std::move(pieces.nulls));
}

}  // namespace

std::optional<EncodedTypeColumns> encode_type_columns(std::string_view type_name, const ColumnStore& store,
                                                      const storage::column_store::DeclaredKinds& declared,
                                                      const storage::StringInterner& names) {
  if (unchanged_mapping(store)) return copy_mapping(type_name, *store.mapped_base);
  // A mapped store with changes keeps the file's bytes for what did not change; one the assembly cannot
  // hold exactly is folded into plain columns below.
  if (store.mapped_base != nullptr) {
    if (auto extended = extend_mapped_columns(type_name, store)) return extended;
  }
  const PlainStore plain = plain_store(store, declared, names);
  const ColumnStore& source = *plain.store;
  // A kind the file has no form for sends the type to a sidecar.
  for (const auto& column : source.columns) {
    if (column != nullptr && column->kind() == ColumnKind::mixed) return std::nullopt;
  }
  if (source.id_column != nullptr && source.id_column->kind() != ColumnKind::int64 &&
      source.id_column->kind() != ColumnKind::uniqueid && source.id_column->kind() != ColumnKind::string)
    return std::nullopt;
  if (source.title_column != nullptr && source.title_column->kind() != ColumnKind::string &&
      source.title_column->kind() != ColumnKind::int64)
    return std::nullopt;
  auto overflow = storage::column_store::column_store_overflow_section(source);
  if (!overflow) return std::nullopt;

  EncodedTypeColumns out;
  out.source = plain.holder;
  ColumnTypeMeta& meta = out.meta;
  meta.type_name = std::string(type_name);
  const std::uint64_t rows = source.rows;
  meta.row_count = source.rows;
  RegionBuilder file;
  if (const TypedColumn* id = source.id_column.get(); id != nullptr) {
    if (id->kind() == ColumnKind::string) {
      meta.id_is_string = true;
      push_string_group(file, encode_string_column(std::get<StringCells>(id->cells()), rows), meta.id_str_data,
                        meta.id_str_offsets, meta.id_nulls);
    } else if (const auto view = fixed_column_view(*id); view && !view->nulls.empty()) {
      meta.id_data = file.push_pieces(fitted_pieces(view->data, rows * view->width, 0));
      meta.id_nulls = file.push_pieces(fitted_pieces(view->nulls, rows, 1));
    }
  }
  if (const TypedColumn* title = source.title_column.get(); title != nullptr) {
    if (title->kind() == ColumnKind::string) {
      push_string_group(file, encode_string_column(std::get<StringCells>(title->cells()), rows), meta.title_data,
                        meta.title_offsets, meta.title_nulls);
    } else {
      const auto view = fixed_column_view(*title);
      meta.title_data = file.push_pieces(fitted_pieces(view->data, rows * 8, 0));
      meta.title_offsets = file.push_piece(Piece{});
      meta.title_nulls = file.push_pieces(fitted_pieces(view->nulls, rows, 1));
    }
  } else {
    meta.title_data = file.push_piece(Piece{});
    meta.title_offsets = file.push_piece(Piece{});
    meta.title_nulls = file.push_piece(Piece{});
  }
  const std::vector<std::uint64_t>& keys = source.schema != nullptr ? source.schema->keys() : std::vector<std::uint64_t>{};
  for (std::size_t slot = 0; slot < source.columns.size() && slot < keys.size(); ++slot) {
    const TypedColumn* column = source.columns[slot].get();
    if (column == nullptr) continue;
    if (column->kind() == ColumnKind::string) {
      StrColMeta& text = meta.str_cols.emplace_back();
      push_string_group(file, encode_string_column(std::get<StringCells>(column->cells()), rows), text.data,
                        text.offsets, text.nulls);
      meta.col_map.push_back(ColMapEntry{keys[slot], "string", meta.str_cols.size() - 1});
    } else if (fixed_kind(column->kind())) {
      const auto view = fixed_column_view(*column);
      FixedColMeta& fixed = meta.fixed_cols.emplace_back();
      fixed.col_type_str = std::string(view->kind_name);
      fixed.data = file.push_pieces(fitted_pieces(view->data, rows * view->width, 0));
      fixed.nulls = file.push_pieces(fitted_pieces(view->nulls, rows, 1));
      meta.col_map.push_back(ColMapEntry{keys[slot], fixed.col_type_str, meta.fixed_cols.size() - 1});
    }
  }
  if (*overflow) {
    meta.overflow_offsets = file.push_piece(Piece::own(std::move((*overflow)->offsets)));
    meta.overflow_data = file.push_piece(Piece::own(std::move((*overflow)->data)));
    meta.has_overflow = true;
  }
  out.total_len = file.length();
  out.chunks = std::move(file).take();
  return out;
}

std::string type_key_hex(std::string_view type_name) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint64_t hash = storage::InternedKey::from_name(type_name).value;
  std::string digits(16, '0');
  for (int i = 0; i < 16; ++i) digits[15 - i] = kHex[(hash >> (4 * i)) & 0xF];
  return digits;
}

std::string type_column_file_name(std::string_view type_name) { return "type_columns/" + type_key_hex(type_name) + ".bin"; }

namespace {

std::string error_text(int errno_value) { return IoError::from_errno(errno_value).message; }

// Writes the pieces of the chunks in order at the descriptor's position, then closes it; a file of no
// bytes at all (`zero_byte_when_empty`) is one 0x00 byte. Answers `before` extended by the bytes written:
// their count added to its length, its CRC continued over them.
std::expected<FileChecksumMeta, std::string> write_chunks_to(int fd, const std::vector<Chunk>& chunks,
                                                             bool zero_byte_when_empty, FileChecksumMeta before) {
  FileChecksumMeta written = before;
  std::vector<std::uint8_t> buffer;
  buffer.reserve(std::size_t{1} << 20);
  std::string failure;
  const auto flush = [&]() -> bool {
    written.crc32 = codec::crc32_update(written.crc32, buffer);
    written.len += buffer.size();
    std::size_t at = 0;
    while (at < buffer.size()) {
      const ssize_t n = ::write(fd, buffer.data() + at, buffer.size() - at);
      if (n < 0) {
        if (errno == EINTR) continue;
        failure = error_text(errno);
        return false;
      }
      at += static_cast<std::size_t>(n);
    }
    buffer.clear();
    return true;
  };
  const auto append = [&](const std::uint8_t* bytes, std::uint64_t length) -> bool {
    while (length > 0) {
      const std::uint64_t room = buffer.capacity() - buffer.size();
      const std::uint64_t take = std::min(room, length);
      buffer.insert(buffer.end(), bytes, bytes + take);
      bytes += take;
      length -= take;
      if (buffer.size() == buffer.capacity() && !flush()) return false;
    }
    return true;
  };
  bool ok = true;
  if (zero_byte_when_empty) {
    static constexpr std::uint8_t kZero = 0;
    ok = append(&kZero, 1);
  }
  for (const Chunk& chunk : chunks) {
    if (!ok) break;
    const Piece& piece = chunk.piece;
    switch (piece.kind) {
      case Piece::Kind::Borrowed: ok = append(piece.borrowed.data(), piece.borrowed.size()); break;
      case Piece::Kind::Owned: ok = append(piece.owned.data(), piece.owned.size()); break;
      case Piece::Kind::Fill: {
        const std::vector<std::uint8_t> run(65'536, piece.fill_byte);
        for (std::uint64_t left = piece.fill_count; ok && left > 0;) {
          const std::uint64_t take = std::min<std::uint64_t>(left, run.size());
          ok = append(run.data(), take);
          left -= take;
        }
        break;
      }
      case Piece::Kind::Empty: break;
    }
  }
  if (ok) ok = flush();
  if (::close(fd) != 0 && ok) {
    failure = error_text(errno);
    ok = false;
  }
  if (!ok) return std::unexpected(failure);
  return written;
}

// Creates the file new (never through a link or over an existing entry) and writes the chunks in order.
std::expected<FileChecksumMeta, std::string> write_chunks(const std::filesystem::path& path,
                                                          const EncodedTypeColumns& encoded) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return std::unexpected(error_text(errno));
  return write_chunks_to(fd, encoded.chunks, encoded.total_len == 0, {});
}

// Appends the plan's tail to the file just linked at `path`, which must still be the regular file of
// `length` bytes the plan was made for, whose checksum is `before`. Answers the checksum of the file with
// its tail; none (and nothing written) when the file is not the one the plan was made for.
std::expected<std::optional<FileChecksumMeta>, std::string> append_patches(const std::filesystem::path& path,
                                                                           std::uint64_t length,
                                                                           const ColumnPatchPlan& plan,
                                                                           FileChecksumMeta before) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(error_text(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != length) {
    ::close(fd);
    return std::nullopt;
  }
  auto written = write_chunks_to(fd, plan.appended, false, before);
  if (!written) return std::unexpected(written.error());
  return *written;
}

std::expected<void, std::string> make_directories(const std::filesystem::path& dir) {
  std::error_code code;
  std::filesystem::create_directories(dir, code);
  if (code) return std::unexpected(code.message());
  return {};
}

// The previous generation's document, when it names column files, with its directory and each type's entry.
struct PreviousColumns {
  Envelope envelope;
  std::filesystem::path segment_dir;
  std::map<std::string, std::size_t, std::less<>> positions;
};

std::optional<PreviousColumns> previous_columns(const std::optional<std::filesystem::path>& prev_dir) {
  if (!prev_dir) return std::nullopt;
  const auto document = columns_meta_file_name(*prev_dir);
  if (!document) return std::nullopt;
  auto read = read_columns_meta(*document);
  if (!read || read->files.empty()) return std::nullopt;
  PreviousColumns previous{std::move(*read), document->has_parent_path() ? document->parent_path() : *prev_dir, {}};
  for (std::size_t i = 0; i < previous.envelope.types.size(); ++i) previous.positions[previous.envelope.types[i].type_name] = i;
  return previous;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// The previous file of a type whose store is mapped from that file, with its entry; none otherwise.
std::optional<std::pair<std::string, const ColumnTypeMeta*>> previous_file(const PreviousColumns& previous,
                                                                           std::string_view type_name,
                                                                           const ColumnStore& store) {
  if (store.mapped_base == nullptr || store.mapped_base->bytes == nullptr) return std::nullopt;
  const auto named = previous.envelope.files.find(type_name);
  const auto position = previous.positions.find(type_name);
  if (named == previous.envelope.files.end() || position == previous.positions.end()) return std::nullopt;
  auto resolved = resolve_column_file_name(previous.segment_dir, named->second);
  if (!resolved || !same_file(*resolved, store.mapped_base->bytes->path())) return std::nullopt;
  const ColumnTypeMeta& meta = previous.envelope.types[position->second];
  if (meta.row_count != store.mapped_base->row_count) return std::nullopt;
  std::error_code code;
  const auto length = std::filesystem::file_size(*resolved, code);
  if (code || length < column_type_meta_max_region_end(meta)) return std::nullopt;
  return std::pair(named->second, &meta);
}

}  // namespace

std::expected<UnifiedColumnsWrite, std::string> write_unified_columns(
    const std::filesystem::path& dir, const std::map<std::string, PreparedColumnStore, std::less<>>& stores,
    const storage::StringInterner& names, const std::optional<std::filesystem::path>& prev_dir) {
  UnifiedColumnsWrite result;
  const auto document = columns_meta_file_name(dir);
  if (column_path_present(dir / kColumnSegmentDir / "columns.bin") || column_path_present(dir / "columns.bin") || document || stores.empty()) {
    if (document) {
      auto read = read_columns_meta(*document);
      if (!read) return std::unexpected("read " + document->string() + ": " + read.error().message);
      result.envelope = std::move(*read);
      result.segment_dir = document->has_parent_path() ? document->parent_path() : dir;
    } else {
      result.segment_dir = dir / kColumnSegmentDir;
    }
    return result;
  }
  const auto failed = [](const std::string& cause) { return std::unexpected("unified columns write failed: " + cause); };
  result.segment_dir = dir / kColumnSegmentDir;
  if (auto made = make_directories(result.segment_dir); !made) return failed(made.error());
  std::set<std::string, std::less<>> taken;
  std::map<std::string, ColumnTypeMeta, std::less<>> records;
  std::set<std::string, std::less<>> reused;
  if (const auto previous = previous_columns(prev_dir)) {
    for (const auto& [type_name, prepared] : stores) {
      if (prepared.store == nullptr) continue;
      const auto reusable = previous_file(*previous, type_name, *prepared.store);
      if (!reusable) continue;
      const auto& [name, meta] = *reusable;
      const storage::mapped::MappedFile& mapped = *prepared.store->mapped_base->bytes;
      // An unchanged store keeps its file as it is; one whose changes are cells of its rows keeps it too,
      // with those cells appended past every byte a published document reads.
      std::optional<ColumnPatchPlan> patched;
      std::uint64_t length = mapped.mapped_bytes();
      if (!unchanged_mapping(*prepared.store)) {
        const auto now = mapped.size();
        if (!now || *now < length) continue;
        length = *now;
        patched = plan_column_patches(type_name, *prepared.store, length);
        if (!patched) continue;
      }
      auto to = resolve_column_file_name(result.segment_dir, name);
      if (!to) return failed(to.error().message);
      if (auto made = make_directories(to->parent_path()); !made) return failed(made.error());
      // Shared with the generation it was mapped from; a file that cannot be linked is written below.
      auto linked = mapped.link_as(*to, length);
      if (!linked) return failed(linked.error().message);
      if (!*linked) continue;
      // The linked file's checksum so far: the previous document's when it covers exactly these bytes
      // (a killed save may have left more), otherwise read once from the link.
      FileChecksumMeta checksum;
      if (meta->file_checksum && meta->file_checksum->len == length) {
        checksum = *meta->file_checksum;
      } else {
        auto read = storage::mapped::file_prefix_crc32(*to, length);
        if (!read) return failed(read.error().message);
        checksum = {length, *read};
      }
      if (patched && patched->appended_len > 0) {
        auto appended = append_patches(*to, length, *patched, checksum);
        if (!appended) return failed(appended.error());
        if (!*appended) {
          std::error_code code;
          std::filesystem::remove(*to, code);
          if (code) return failed(code.message());
          continue;
        }
        checksum = **appended;
      }
      taken.insert(name);
      reused.insert(type_name);
      result.envelope.files.emplace(type_name, name);
      ColumnTypeMeta record = patched ? std::move(patched->meta) : *meta;
      record.file_checksum = checksum;
      records.emplace(type_name, std::move(record));
    }
  }
  for (const auto& [type_name, prepared] : stores) {
    if (prepared.store == nullptr || reused.contains(type_name)) continue;
    auto encoded = encode_type_columns(type_name, *prepared.store, prepared.declared, names);
    if (!encoded) continue;
    const std::string plain = type_column_file_name(type_name);
    std::string name = plain;
    for (std::uint64_t n = 1; taken.contains(name); ++n) {
      name = plain.substr(0, plain.size() - 4) + "-" + std::to_string(n) + ".bin";
    }
    taken.insert(name);
    auto path = resolve_column_file_name(result.segment_dir, name);
    if (!path) return failed(path.error().message);
    if (auto made = make_directories(path->parent_path()); !made) return failed(made.error());
    auto written = write_chunks(*path, *encoded);
    if (!written) return failed(written.error());
    result.envelope.files.emplace(type_name, name);
    encoded->meta.file_checksum = *written;
    records.emplace(type_name, std::move(encoded->meta));
  }
  for (auto& [type_name, meta] : records) result.envelope.types.push_back(std::move(meta));
  result.write_metadata = !result.envelope.types.empty();
  result.fresh = true;
  return result;
}

}  // namespace tessel::graph::io
