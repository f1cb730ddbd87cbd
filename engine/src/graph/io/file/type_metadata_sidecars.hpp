#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "graph/dir_graph/type_metadata.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/schema/connection_type_info.hpp"

// The per-type metadata of a disk generation, kept beside "metadata.json" (which then holds both maps
// empty): `node_type_metadata.bin.zst` (node type -> property -> dtype) and
// `connection_type_metadata.bin.zst` (connection type -> its end types and property dtypes). Each is the
// zstd compression of an 8-byte magic ("TSLNTM1" / "TSLCTM1" and a zero byte), the version 1 and the
// record count as little-endian u32s, then the records sorted by name; a string is a u32 byte length and its
// UTF-8 bytes. Every map and set is written in ascending byte order, so a graph always gives the same bytes.
namespace tessel::graph::io {

inline constexpr const char* kNodeTypeMetadataFile = "node_type_metadata.bin.zst";
inline constexpr const char* kConnectionTypeMetadataFile = "connection_type_metadata.bin.zst";

// Write the file in `dir` (through a sibling renamed into place), nothing for an empty map. Texts:
// "<node|connection>_type_metadata compression failed: …", "Failed to write <file>: …".
std::expected<void, std::string> write_node_type_metadata_sidecar(const std::filesystem::path& dir,
                                                                  const dir_graph::NodeTypeMetadata& metadata);
std::expected<void, std::string> write_connection_type_metadata_sidecar(const std::filesystem::path& dir,
                                                                        const dir_graph::ConnectionTypeMetadata& metadata);

// The map of decompressed content, or nothing when its head is not this file's (shorter than 16 bytes,
// another magic or version): such a file is passed over. Refusals: "metadata sidecar truncated" (a length or
// count cut short) and "metadata sidecar string truncated" (invalid data); a name that is not UTF-8 gives
// the UTF-8 error (kind other). Bytes after the last record are not examined.
std::expected<std::optional<dir_graph::NodeTypeMetadata>, IoError> read_node_type_metadata_sidecar(
    std::span<const std::uint8_t> content);
std::expected<std::optional<dir_graph::ConnectionTypeMetadata>, IoError> read_connection_type_metadata_sidecar(
    std::span<const std::uint8_t> content);

}  // namespace tessel::graph::io
