#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "error/io_error.hpp"
#include "graph/storage/disk/type_index_layer.hpp"
#include "graph/storage/names/type_name_map.hpp"
#include "graph/storage/names/interner.hpp"

// The index caches a disk generation may hold beside its arrays: `type_indices.bin.zst` (per node type, its
// node indices) and `id_indices.bin.zst` (per node type, a table from integer id to node index). Both are
// zstd streams of little-endian records keyed by the types' interned keys, which the readers resolve through
// the names the generation holds. A load treats them as caches: whatever these readers refuse is dropped and
// the index is built from the nodes instead.
//
// type_indices: "TSLTIDX1", u32 version 1, u32 type count T, u64 node count N, T strictly increasing u64
// keys, T + 1 u64 offsets (0 .. N), then N u32 node indices, strictly increasing within a type; exactly
// 32 + 16T + 4N bytes.
// id_indices: "TSLIIDX1", u32 version 1, u32 block count B, then B blocks in strictly increasing key order:
// u64 key, a variant byte (0 integer table, 1 general), 7 bytes not read, u64 entry count C; an integer
// block then holds C strictly increasing u32 keys and C u32 values; a general block a u64 blob length and
// the blob. Nothing may follow the last block.
namespace tessel::graph::io {

inline constexpr const char* kTypeIndicesSidecarFile = "type_indices.bin.zst";
inline constexpr const char* kIdIndicesSidecarFile = "id_indices.bin.zst";

using TypeIndexEntries = storage::TypeNameMap<storage::disk::TypeIndexLevel>;
// One node type's integer ids and the node index each names.
using IntegerIdTable = hashing::FlatHashMap<std::uint32_t, std::uint32_t>;
using IdIndexTables = storage::TypeNameMap<IntegerIdTable>;

// The lists of decompressed content, or nothing when it is not such a file (under 24 bytes or another
// magic). Refusals (invalid data), checked in this order: "unsupported type_indices.bin.zst version", "type
// index node array size overflow", "type index total size overflow", "type_indices.bin.zst size does not
// match header", "type index offsets must start at zero", then per type "type index keys are not strictly
// increasing", "type index offsets are not monotonic or contained", "type index contains an unresolved type
// key", "type index node ids are not strictly increasing", "type index contains duplicate type names", and
// last "type index final offset disagrees with node count".
std::expected<std::optional<TypeIndexEntries>, error::IoError> read_type_indices_sidecar(
    std::span<const std::uint8_t> content, const storage::StringInterner& names);

// The tables of decompressed content, or nothing when it is not such a file (under 16 bytes or another
// magic) or when it holds a general block, whose tables this reader does not take. Refusals (invalid data):
// "unsupported id_indices.bin.zst version", "id_indices.bin.zst directory count is truncated", then per
// block "id_indices.bin.zst truncated at block header", "id index type keys are not strictly increasing",
// "id index contains an unresolved type key", for a general block "id_indices General block missing blob
// length", "general id index exceeds decode limit", "id_indices General blob truncated", "id_indices unknown
// variant tag <n>", for an integer block "id index integer key size overflow", "id index integer block size
// overflow", "id index integer block offset overflow", "id_indices Integer block truncated", "id index
// integer keys are not strictly increasing", "id index contains duplicate type names", and last
// "id_indices.bin.zst has trailing bytes".
std::expected<std::optional<IdIndexTables>, error::IoError> read_id_indices_sidecar(std::span<const std::uint8_t> content,
                                                                                   const storage::StringInterner& names);

}  // namespace tessel::graph::io
