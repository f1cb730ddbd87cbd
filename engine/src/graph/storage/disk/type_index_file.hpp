#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "graph/storage/disk/disk_type_index.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/names/interner.hpp"

// The persisted type index of a disk generation, `type_indices.bin`: per node type, its node indices in
// ascending order, mapped read-only and served in place as the base of the graph's type index. Little-endian
// throughout:
//   header (32 bytes): "TSLTIDXR", u32 version (1), u32 type count N, u64 total ids, u64 data offset
//   (32 + 24 N);
//   N directory entries of 24 bytes, strictly increasing by type key: u64 interned key of the type name, u64
//   payload offset, u64 payload length (a multiple of 4);
//   the payloads back to back in directory order, ending the file: each the type's node indices as strictly
//   increasing u32 values.
// Every byte is read by the open, which checks every id once, so a lookup needs no check beyond its bounds.
namespace tessel::graph::storage::disk {

inline constexpr const char* kTypeIndexFile = "type_indices.bin";

// The directory's `type_indices.bin`, or none when it is absent, shorter than its header or of another magic.
// Every content fault is an invalid-data error "invalid type_indices.bin at '<path>': <what>", the first
// found in this order: "unsupported raw index version", "invalid directory/data boundary", then per entry
// "directory keys are not strictly increasing", "payload length is not divisible by four", "payload range
// overflow", "payloads overlap, contain gaps, or exceed the file", "node indices are not strictly
// increasing", "entry count overflow", "one type contains too many entries", "directory contains an
// unresolved type key", "duplicate resolved type name", and last "payload cardinality does not match the
// header"; a path that is not a regular file: "not a regular file". The index pins its generation while it
// lives.
std::expected<std::optional<DiskTypeIndex>, mapped::IoError> disk_type_index_open(
    const std::filesystem::path& directory, const StringInterner& names);

// Writes the type index as a fresh `type_indices.bin` in the directory, created new: never through a link or
// over an existing entry. Each type's ids are sorted when they are not ascending already; a type whose name
// the names do not resolve is left out when it has no ids. Refusals, before anything is written: "type
// index for type '<name>' holds <count> nodes but the type name is not in the graph's interner; refusing to
// write a type_indices.bin that cannot be read back", "type index for type '<name>' lists node <id> twice;
// refusing to write a type_indices.bin that cannot be read back"; a failed write "Failed to write
// type_indices.bin: <error>".
std::expected<void, std::string> disk_type_index_write(const std::filesystem::path& directory,
                                                       const TypeIndices& index, const StringInterner& names);

// Gives the directory the very file the index maps as its `type_indices.bin`: kept when the name already is
// that file, else a hard link. False when the index maps no file or it cannot be linked: the caller then
// writes the file.
std::expected<bool, mapped::IoError> disk_type_index_carry_into(const DiskTypeIndex& index,
                                                                const std::filesystem::path& directory);

}  // namespace tessel::graph::storage::disk
