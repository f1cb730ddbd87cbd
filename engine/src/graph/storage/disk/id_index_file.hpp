#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/storage/disk/generation_publish.hpp"
#include "graph/storage/names/type_name_map.hpp"
#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped/mapped_file.hpp"
#include "graph/storage/names/interner.hpp"

// The persisted id index of a disk generation, `id_indices.bin`: per node type, the map from a node's id to
// its node index, mapped read-only and searched in place. Little-endian throughout:
//   header (32 bytes): "TSLIIDXR", u32 version (4 written; 2, 3 and 4 read), u32 type count N, u64 directory
//   offset (32), u64 data offset (32 + 48 N);
//   N directory entries of 48 bytes, strictly increasing by type key: u64 interned key of the type name, u8
//   variant (0 integer, 1 general, 2 int64, 3 text; text only from version 4 on), 7 bytes not read, u64 id
//   count (at most 2^32 - 1), u64 payload offset, u64 payload length, u32 CRC-32 of the entry's first 40 bytes
//   and then its payload, 4 bytes not read;
//   the payloads back to back in directory order, ending the file. An integer payload holds C strictly
//   increasing u32 keys then C u32 nodes; an int64 payload C strictly increasing i64 keys then C u32 nodes; a
//   text payload C u32 nodes, then C + 1 u32 key bounds (the first 0, key i the bytes from bound i to bound
//   i + 1, the last the keys' length), then the keys' bytes, strictly increasing bytewise, none in the
//   list-text form (starting with `["`); a general payload the entry count as a varint, then per entry the id
//   in the compact binary value form and the node as a varint.
// The checksums seal every entry and its payload, so a flipped bit anywhere the lookups read is caught at the
// open, a general entry's too, whose payload is decoded only when its type is first looked up.
namespace tessel::graph::storage::disk {

using mapped::IoError;

inline constexpr const char* kIdIndexFile = "id_indices.bin";
inline constexpr std::uint32_t kIdIndexFileVersion = 4;

enum class IdIndexVariant : std::uint8_t { Integer = 0, General = 1, Int64 = 2, Text = 3 };

struct IdIndexFileEntry {
  IdIndexVariant variant = IdIndexVariant::Integer;
  std::uint32_t count = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint32_t checksum = 0;
};

// An opened, checked id index file: immutable, shared by every copy of the graph and every index layered
// over one of its entries; the mapping lives as long as the last holder.
class DiskIdIndex {
 public:
  const std::filesystem::path& path() const { return path_; }
  std::uint32_t version() const { return version_; }
  // The type's entry, or null when the file has none.
  const IdIndexFileEntry* entry(std::string_view type) const;
  const TypeNameMap<IdIndexFileEntry>& entries() const { return entries_; }
  // The entry's payload bytes.
  std::span<const std::uint8_t> payload(const IdIndexFileEntry& entry) const;

  // The node of the key in an integer or int64 entry (the key's kind is the entry's), found by binary search
  // in the mapping.
  std::optional<std::uint32_t> find_integer(const IdIndexFileEntry& entry, std::uint32_t key) const;
  std::optional<std::uint32_t> find_int64(const IdIndexFileEntry& entry, std::int64_t key) const;
  // The node of the text in a text entry, found by binary search in the mapping.
  std::optional<std::uint32_t> find_text(const IdIndexFileEntry& entry, std::string_view key) const;
  // The i-th key of an integer or int64 entry, the i-th key of a text entry, and the i-th node of any of
  // them, in key order (i below the count).
  std::int64_t key_at(const IdIndexFileEntry& entry, std::uint32_t i) const;
  std::string_view text_at(const IdIndexFileEntry& entry, std::uint32_t i) const;
  std::uint32_t node_at(const IdIndexFileEntry& entry, std::uint32_t i) const;

  // Gives the directory this very file as its `id_indices.bin`, for a save whose id index has not changed
  // since the open: kept when the directory's entry already is this file (shared from the generation
  // read), else a hard link replaces whatever the name held. False when it cannot be linked (another file
  // system, a changed file): the caller then writes the file.
  std::expected<bool, IoError> carry_into(const std::filesystem::path& directory) const;

 private:
  friend std::expected<std::optional<std::shared_ptr<const DiskIdIndex>>, IoError> disk_id_index_open(
      const std::filesystem::path& directory, const StringInterner& names);
  std::filesystem::path path_;
  std::uint32_t version_ = 0;
  std::shared_ptr<const mapped::MappedFile> file_;
  // The generation the file lies in stays while the file is read (none outside a generation).
  std::shared_ptr<GenerationPin> pin_;
  TypeNameMap<IdIndexFileEntry> entries_;
};

using SharedDiskIdIndex = std::shared_ptr<const DiskIdIndex>;

// The directory's `id_indices.bin`, or none when it is absent, shorter than its header or of another magic.
// Every content fault is an invalid-data error "invalid id_indices.bin at '<path>': <what>": "unsupported raw
// index version", "invalid directory/data boundary", "directory keys are not strictly increasing",
// "directory contains an unknown variant", "entry count exceeds u32", "payloads overlap, contain gaps, or
// exceed the file", "integer payload has invalid size", "int64 payload has invalid size", "text payload has
// invalid size", "payload checksum does not match", "integer keys are not strictly increasing", "int64 keys
// are not strictly increasing", "text keys are not strictly increasing", "text payload holds a list-text key",
// "directory contains an unresolved type key", "duplicate resolved type name", "payload directory does not
// cover the file exactly"; a path that is not a regular file: "not a regular file".
std::expected<std::optional<SharedDiskIdIndex>, IoError> disk_id_index_open(const std::filesystem::path& directory,
                                                                            const StringInterner& names);

// One type's entry as the writer takes it: its payload, either bytes of its own or borrowed from an opened
// file that outlives the write.
struct IdIndexEntryBytes {
  std::uint64_t type_key = 0;
  IdIndexVariant variant = IdIndexVariant::Integer;
  std::uint32_t count = 0;
  std::vector<std::uint8_t> owned;
  std::span<const std::uint8_t> borrowed;
  std::span<const std::uint8_t> bytes() const { return owned.empty() ? borrowed : std::span(owned); }
};

// Writes the entries (any order; keys distinct) as a fresh `id_indices.bin` in the directory, created new:
// never through a link or over an existing entry.
std::expected<void, IoError> disk_id_index_write(const std::filesystem::path& directory,
                                                 std::vector<IdIndexEntryBytes> entries);

}  // namespace tessel::graph::storage::disk
