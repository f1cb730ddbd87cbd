#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/mapped/file_checksum.hpp"

// "disk_graph_meta.json": the counters and array lengths of the disk graph whose files lie in a graph
// directory, and the versions of its on-disk formats. An open maps every array with the length recorded
// here, so the record is read before anything else of the directory.
namespace tessel::graph::storage::disk {

struct EdgePropertyStoreMeta {
  std::uint64_t offsets_len = 0;  // elements of "edge_prop_offsets.bin"
  std::uint64_t heap_len = 0;     // bytes of "edge_prop_heap.bin"
  bool operator==(const EdgePropertyStoreMeta&) const = default;
};

// Field order is the order of the file's members and of the positional (array) form.
struct DiskGraphMeta {
  std::uint8_t serde_codec_version = 0;
  std::uint64_t node_count = 0;
  std::uint64_t node_slots_len = 0;
  std::uint64_t edge_count = 0;
  std::uint32_t next_edge_idx = 0;
  std::uint64_t out_offsets_len = 0;
  std::uint64_t out_edges_len = 0;
  std::uint64_t in_offsets_len = 0;
  std::uint64_t in_edges_len = 0;
  std::uint64_t edge_endpoints_len = 0;
  std::vector<std::uint32_t> free_node_slots;
  std::vector<std::uint32_t> free_edge_slots;
  bool csr_sorted_by_type = false;
  bool has_tombstones = true;  // a file without the member cannot promise the adjacency is clean
  std::uint8_t edge_properties_format = 0;
  EdgePropertyStoreMeta edge_properties_meta;
  std::uint8_t csr_layout_version = 0;
  std::uint32_t sealed_nodes_bound = 0;
  std::uint8_t disk_format = 0;
  // The CRC-32 of each array file a save wrote, under its path below the graph directory
  // ("seg_000/node_slots.bin"), over the bytes the recorded length covers. A member of the object form
  // only, written when there are any: a record without it (an older save) has its arrays read unchecked.
  std::map<std::string, std::uint32_t, std::less<>> file_checksums;
  bool operator==(const DiskGraphMeta&) const = default;
};

// The versions this library writes.
inline constexpr std::uint8_t kSerdeCodecVersion = 2;
inline constexpr std::uint8_t kCsrLayoutVersion = 1;
inline constexpr std::uint8_t kDiskFormat = 3;
// A record this long holds free lists for far more slots than any graph has; a longer file is refused unread.
inline constexpr std::uint64_t kDiskMetaFileLimit = std::uint64_t{1} << 30;

// Parses the JSON text of the record (an object by member names, or an array of the values in order).
// Errors are the reader's texts: "missing field `x`", "duplicate field `x`", and so on.
std::expected<DiskGraphMeta, std::string> disk_graph_meta_parse(std::string_view text);

// The pretty-printed file text: one member per line, two spaces per level, no final line feed.
std::string disk_graph_meta_text(const DiskGraphMeta& meta);

// Writes a small record file whole: a temporary sibling, flushed and renamed over `path`.
std::expected<void, IoError> replace_file_through_sibling(const std::filesystem::path& path, std::string_view text);

// Writes "disk_graph_meta.json" into a graph directory: a temporary sibling, flushed and renamed over it.
std::expected<void, IoError> write_disk_graph_meta(const DiskGraphMeta& meta, const std::filesystem::path& graph_dir);

// The versions a record must state before anything it describes is loaded, checked in this order: the
// on-disk format, then the codec and the oldest edge property format, then the newest edge property
// format. The refusal is an error of kind invalid data with the first failing check's text.
std::expected<void, IoError> disk_graph_check_versions(const DiskGraphMeta& meta);

// Records the checksum of `bytes` as the array file `name` (below the graph directory) holds them.
void disk_graph_record_checksum(DiskGraphMeta& meta, std::string_view name, std::span<const std::uint8_t> bytes);

// Checks `bytes`, as mapped from the array file `file` (or their checksum `actual`), against the length and
// CRC-32 that the document `record` holds for it: "invalid disk graph arrays '<file>': the bytes do not
// match the checksum recorded in '<record>'".
std::expected<void, IoError> disk_graph_check_recorded(const std::filesystem::path& file, const std::filesystem::path& record,
                                                       const mapped::FileChecksum& recorded,
                                                       const mapped::FileChecksum& actual);
std::expected<void, IoError> disk_graph_check_recorded_bytes(const std::filesystem::path& file, const std::filesystem::path& record,
                                                             const mapped::FileChecksum& recorded,
                                                             std::span<const std::uint8_t> bytes);

// Checks `bytes`, as mapped from the array file `name` of `graph_dir`, against the checksum the record holds
// for it (nothing to check without one), with the text above.
std::expected<void, IoError> disk_graph_check_checksum(const DiskGraphMeta& meta, const std::filesystem::path& graph_dir,
                                                       std::string_view name, std::span<const std::uint8_t> bytes);

// Reads and parses the record of a graph directory; every error names the file.
std::expected<DiskGraphMeta, IoError> read_disk_graph_meta(const std::filesystem::path& graph_dir);

}  // namespace tessel::graph::storage::disk
