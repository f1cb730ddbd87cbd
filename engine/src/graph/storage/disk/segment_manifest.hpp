#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/mapped/file_checksum.hpp"

// "seg_manifest.json": the list of a disk graph's segments, one summary per segment directory "seg_<n>",
// kept beside "disk_graph_meta.json". A full save writes one summary; each incremental save appends one.
namespace tessel::graph::storage::disk {

inline constexpr std::string_view kSegmentManifestFileName = "seg_manifest.json";
inline constexpr std::string_view kSegmentDirPrefix = "seg_";
// A manifest this long lists far more segments than any graph is saved into; a longer file is refused unread.
inline constexpr std::uint64_t kSegmentManifestFileLimit = std::uint64_t{1} << 26;

struct NumericMinMax {
  double min = 0, max = 0;
  bool operator==(const NumericMinMax&) const = default;
};
struct StringBloomPlaceholder {
  bool operator==(const StringBloomPlaceholder&) const = default;
};
// What is known of an indexed property's values within a segment.
using PropRange = std::variant<NumericMinMax, StringBloomPlaceholder>;

struct IndexedPropRange {
  std::uint64_t node_type = 0;  // interned key of the node-type name
  std::uint64_t property = 0;   // interned key of the property name
  PropRange range = StringBloomPlaceholder{};
  bool operator==(const IndexedPropRange&) const = default;
};

// Field order is the order of the file's members and of the positional (array) form.
struct SegmentSummary {
  std::uint32_t segment_id = 0;
  std::uint32_t node_id_lo = 0;  // node range [node_id_lo, node_id_hi)
  std::uint32_t node_id_hi = 0;
  std::uint64_t edge_count = 0;
  std::set<std::uint64_t> conn_types;
  std::map<std::uint64_t, std::uint32_t> node_type_counts;
  std::vector<IndexedPropRange> indexed_prop_ranges;
  // Per array file of the segment directory ("node_slots.bin"), the length and CRC-32 of what the save
  // wrote, checked at the open before the arrays are. A member of the object form only, after the seven and
  // written when there are any: a summary without it (saved before segments carried checksums) has its
  // files read unchecked, and a reader that does not know it skips it.
  std::map<std::string, mapped::FileChecksum, std::less<>> file_checksums;
  bool operator==(const SegmentSummary&) const = default;
};

// Parses the JSON text of a manifest: the object {"segments": [...]} or the array [[...]]; a summary by
// member names or positionally (four to seven values). Errors are the reader's texts ("missing field `x`",
// "duplicate field `x`", ...).
std::expected<std::vector<SegmentSummary>, std::string> segment_manifest_parse(std::string_view text);

// The pretty-printed file text: one member or element per line, two spaces per level, no final line feed.
// A NumericMinMax bound that is not finite has no JSON form that reads back, so it is refused.
std::expected<std::string, std::string> segment_manifest_text(const std::vector<SegmentSummary>& segments);

// Writes "seg_manifest.json" into a graph directory, closed by the document's own checksum member: a
// temporary sibling, flushed and renamed over it, so a crash or a failed write leaves the old manifest or
// the new one whole.
std::expected<void, IoError> write_segment_manifest(const std::vector<SegmentSummary>& segments,
                                                    const std::filesystem::path& graph_dir);

// Reads the manifest of a graph directory. No file (it cannot be examined) is a graph without segment
// summaries; a file that does not read or parse, or whose text does not match its own checksum, is refused
// with an error naming it.
std::expected<std::vector<SegmentSummary>, IoError> read_segment_manifest(const std::filesystem::path& graph_dir);

// "seg_" and the number with at least three digits: seg_000, seg_007, seg_1234.
std::string segment_dir_name(std::uint32_t number);

struct SegmentDir {
  std::uint32_t number = 0;
  std::filesystem::path path;
  bool operator==(const SegmentDir&) const = default;
};

// The sub-directories "seg_<u32>" of a directory (an optional "+" before the digits; links are never
// followed, so a link is no segment), by number ascending and, for equal numbers, in listing order.
// Never fails: an unreadable directory or entry is passed over.
std::vector<SegmentDir> list_segment_dirs(const std::filesystem::path& directory);

}  // namespace tessel::graph::storage::disk
