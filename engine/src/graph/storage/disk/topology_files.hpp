#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "graph/storage/disk/disk_graph_meta.hpp"
#include "graph/storage/disk/disk_topology.hpp"
#include "graph/storage/disk/segment_manifest.hpp"
#include "graph/storage/timing/load_timer.hpp"

// Writing a disk graph's topology as array files and mapping them back. The writer rebuilds the CSR from
// the graph's live edges (mapped and overlaid alike) sorted by node, then connection type, then edge, so a
// written graph has no tombstones and no overflow; edge indices keep their numbers (a removed edge is
// written in its removed form). The reader maps every array read-only with the length the metadata records
// and checks the structure before answering, so no later read can leave an array: a damaged file is refused
// with an error naming it.
namespace tessel::graph::storage::disk {

inline constexpr const char* kNodeSlotsFile = "node_slots.bin";
inline constexpr const char* kEdgeEndpointsFile = "edge_endpoints.bin";
inline constexpr const char* kOutOffsetsFile = "out_offsets.bin";
inline constexpr const char* kOutEdgesFile = "out_edges.bin";
inline constexpr const char* kInOffsetsFile = "in_offsets.bin";
inline constexpr const char* kInEdgesFile = "in_edges.bin";

// The array lengths a metadata record states.
struct TopologyArrayLengths {
  std::uint64_t node_slots = 0, edge_endpoints = 0, out_offsets = 0, out_edges = 0, in_offsets = 0, in_edges = 0;
};

// The name a single-segment graph's array file has below the graph directory, as checksums are recorded.
std::string single_segment_array_name(std::string_view file);

// The length and CRC-32 of an array's bytes, as its file holds them once written.
template <class Array>
mapped::FileChecksum array_checksum(const Array& values) {
  const auto bytes = std::as_bytes(std::span(values));
  return mapped::bytes_checksum({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Records the checksum of an array as written to "seg_000/<file>".
template <class Array>
void record_array_checksum(DiskGraphMeta& meta, std::string_view file, const Array& values) {
  const auto bytes = std::as_bytes(std::span(values));
  disk_graph_record_checksum(meta, single_segment_array_name(file),
                             {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The checksums a single-segment record holds for the arrays of "seg_000", each with the byte length the
// record states for it, as the segment's summary keeps them (an array the record has none for is left out).
std::map<std::string, mapped::FileChecksum, std::less<>> single_segment_checksums(const DiskGraphMeta& meta);

// The checksums the record of a single-segment graph directory holds for the arrays of "seg_000", each
// kept only where the file is a regular file of exactly the recorded length whose bytes still match: what
// vouches for those arrays when the segment's summary records none (it was written before summaries
// carried checksums). None when the record does not read or holds none.
std::map<std::string, mapped::FileChecksum, std::less<>> verified_single_segment_checksums(const std::filesystem::path& graph_dir);

// The record of freshly written arrays of these lengths, sorted by type and without tombstones, holding
// `live_edges` live edges and the topology's node counters and free lists.
DiskGraphMeta written_topology_meta(const DiskTopology& topology, const TopologyArrayLengths& lengths,
                                    std::uint64_t live_edges);

// Writes "seg_000" with the six arrays and "disk_graph_meta.json" into a graph directory (created when
// missing). Array files are created exclusively: an existing one is never overwritten.
std::expected<DiskGraphMeta, IoError> write_topology(const DiskTopology& topology, const std::filesystem::path& graph_dir);

// Whether a save can write only what was added since the last seal: the graph lists its segments, its
// changes since are new nodes past the sealed bound and new edges (nothing removed, no slot reused, no
// pending CSR build), so every earlier segment still holds exactly what it held.
bool disk_graph_can_seal(const DiskTopology& topology);

// Writes a graph directory holding the segments of `previous_dir`, linked (their files are never written
// again), and one new segment "seg_<last + 1>" with the node slots from the sealed bound on and the edges
// added since, in their edge order, then "disk_graph_meta.json" recording every node as sealed. The new
// segment's offsets run over its own nodes, or over every node of the graph when a new edge reaches an
// earlier segment's node. Returns the new segment's summary, with the checksums of the six arrays it wrote;
// the manifest is the caller's.
std::expected<SegmentSummary, IoError> write_sealed_segment(const DiskTopology& topology,
                                                            const std::filesystem::path& previous_dir,
                                                            const std::filesystem::path& graph_dir);

// Opens the topology of a graph directory, with the segment summaries of its manifest (none without one).
// Several segments each have their arrays checked against the checksums their summary records (when it
// records any), then against their summary and the graph-wide numbering, then are folded into one set of
// in-memory arrays.
// With a running timer, each stage of the open is marked on it as it completes: "dg.meta_parse" (the
// record read and checked), "dg.segment_manifest", "dg.segment_csr" (the arrays mapped and checked).
std::expected<DiskTopology, IoError> open_topology(const std::filesystem::path& graph_dir,
                                                   timing::LoadTimer* timer = nullptr);

}  // namespace tessel::graph::storage::disk
