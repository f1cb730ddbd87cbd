#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/io/file/columns_meta.hpp"
#include "graph/storage/column_store/column_store.hpp"

// The column files of a disk graph's generation: one file per node type in "seg_000/type_columns", holding
// every column of the type (id, title, property columns, overflow bag) as byte regions laid back to back,
// with no header, no padding and no alignment; where each region lies is recorded in the type's
// `ColumnTypeMeta`. A file whose regions total nothing is one 0x00 byte.
namespace tessel::graph::io {

// Bytes on their way into a column file: borrowed from memory that outlives the write, owned, a run of
// one byte, or nothing.
struct Piece {
  enum class Kind : std::uint8_t { Borrowed, Owned, Fill, Empty };
  Kind kind = Kind::Empty;
  std::span<const std::uint8_t> borrowed;
  std::vector<std::uint8_t> owned;
  std::uint64_t fill_count = 0;
  std::uint8_t fill_byte = 0;

  static Piece of(std::span<const std::uint8_t> bytes) {
    return bytes.empty() ? Piece{} : Piece{Kind::Borrowed, bytes, {}, 0, 0};
  }
  static Piece own(std::vector<std::uint8_t> bytes) {
    return bytes.empty() ? Piece{} : Piece{Kind::Owned, {}, std::move(bytes), 0, 0};
  }
  static Piece fill(std::uint64_t count, std::uint8_t byte) {
    return count == 0 ? Piece{} : Piece{Kind::Fill, {}, {}, count, byte};
  }
  std::uint64_t size() const;
};

struct Chunk {
  std::uint64_t offset = 0;
  Piece piece;
};

// The chunks of one file and its running length.
class RegionBuilder {
 public:
  // {length before, piece length}; an empty piece adds nothing and answers {length, 0}.
  RegionMeta push_piece(Piece piece);
  // The pieces as one region: {start, total length}.
  RegionMeta push_pieces(std::vector<Piece> pieces);
  std::uint64_t length() const { return length_; }
  std::vector<Chunk> take() && { return std::move(chunks_); }

 private:
  std::vector<Chunk> chunks_;
  std::uint64_t length_ = 0;
};

struct EncodedTypeColumns {
  ColumnTypeMeta meta;
  std::string file_name;
  std::vector<Chunk> chunks;
  std::uint64_t total_len = 0;
  // A store made for the encoding (folded or flattened), which borrowed pieces point into.
  std::shared_ptr<const storage::column_store::ColumnStore> source;
};

// The regions of a type's store. None when the unified file cannot hold it: a property column of no single
// kind, an id column that is not "int64", "uniqueid" or "string", a title that is not "string" or "int64";
// the caller then writes the type as a sidecar. An unchanged mapped store is copied region by region from
// its mapping; a changed one is extended from its mapping where `extend_mapped_columns` can hold it. Any
// other store with a mapped base and changes, a continuation, explicit nulls or an overflow bag beside
// columns is folded into plain columns first (`declared` and `names` give the kinds).
std::optional<EncodedTypeColumns> encode_type_columns(std::string_view type_name,
                                                      const storage::column_store::ColumnStore& store,
                                                      const storage::column_store::DeclaredKinds& declared,
                                                      const storage::StringInterner& names);

// The 16 lower-case hex digits of the type name's key (its 64-bit FNV-1a hash), leading zeros kept.
std::string type_key_hex(std::string_view type_name);
// "type_columns/" + `type_key_hex` + ".bin".
std::string type_column_file_name(std::string_view type_name);

struct UnifiedColumnsWrite {
  Envelope envelope;
  std::filesystem::path segment_dir;
  bool write_metadata = false;
  bool fresh = false;
};

struct PreparedColumnStore {
  std::shared_ptr<const storage::column_store::ColumnStore> store;
  storage::column_store::DeclaredKinds declared;
};

// Writes the file of every type the unified form can hold into `dir`/"seg_000"/"type_columns" (files are
// created new, never over an existing one) and answers the envelope, types by name. A type whose store is
// still exactly the file it was mapped from in `prev_dir` (the generation the graph reads) keeps that file:
// it is hard-linked into the new generation (written from its mapping when a link cannot be made). So is
// one whose changes since are only cells of its rows: those are appended to the linked file's tail as
// patches (`plan_column_patches`), past every byte the generations sharing it read. A
// directory that already holds "columns.bin" or a column metadata document is left as it is and its
// document answered. Errors: "unified columns write failed: <cause>", "read <document>: <cause>".
std::expected<UnifiedColumnsWrite, std::string> write_unified_columns(
    const std::filesystem::path& dir, const std::map<std::string, PreparedColumnStore, std::less<>>& stores,
    const storage::StringInterner& names, const std::optional<std::filesystem::path>& prev_dir = std::nullopt);

}  // namespace tessel::graph::io
