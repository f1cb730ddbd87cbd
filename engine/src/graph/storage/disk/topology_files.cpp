#include "graph/storage/disk/topology_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "dir_listing/directory_listing.hpp"
#include "graph/storage/disk/written_array_identities.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/storage/mapped/access_advice.hpp"
#include "graph/storage/mapped/file_checksum.hpp"
#include "graph/storage/mapped/mapped_file.hpp"

namespace tessel::graph::storage::disk {
namespace {

template <class T>
std::expected<void, IoError> write_array(const std::filesystem::path& path, const std::vector<T>& values) {
  auto written = mapped::write_new_file(path, reinterpret_cast<const std::uint8_t*>(values.data()),
                                        values.size() * sizeof(T));
  if (!written) return std::unexpected(mapped::io_error_with_context("writing", path, written.error()));
  return {};
}

struct CsrArrays {
  std::vector<std::uint64_t> offsets;
  std::vector<CsrEntry> entries;
};

// Counting sort of the live edges by `key_node`, then connection type, then edge index.
CsrArrays build_direction(const std::vector<DiskEdgeRef>& edges, std::uint64_t node_slots, bool outgoing) {
  CsrArrays csr;
  csr.offsets.assign(node_slots + 1, 0);
  for (const auto& edge : edges) ++csr.offsets[(outgoing ? edge.source : edge.target) + 1];
  for (std::uint64_t i = 1; i <= node_slots; ++i) csr.offsets[i] += csr.offsets[i - 1];
  std::vector<std::uint64_t> cursor(csr.offsets.begin(), csr.offsets.end() - 1);
  std::vector<std::pair<std::uint64_t, CsrEntry>> placed(edges.size());
  for (const auto& edge : edges) {
    const auto node = outgoing ? edge.source : edge.target;
    placed[cursor[node]++] = {edge.connection_type, CsrEntry{outgoing ? edge.target : edge.source, edge.edge}};
  }
  for (std::uint64_t node = 0; node < node_slots; ++node) {
    std::sort(placed.begin() + static_cast<std::ptrdiff_t>(csr.offsets[node]),
              placed.begin() + static_cast<std::ptrdiff_t>(csr.offsets[node + 1]), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first : a.second.edge < b.second.edge;
              });
  }
  csr.entries.reserve(placed.size());
  for (const auto& [type, entry] : placed) csr.entries.push_back(entry);
  return csr;
}

// A damaged array usually shows as a disagreement between two files (an array and the lengths or edges
// another one records), so the error names every file the check read.
IoError array_error(std::initializer_list<std::filesystem::path> paths, const std::string& detail) {
  std::string named;
  for (const auto& path : paths) named += (named.empty() ? "'" : ", '") + path.string() + "'";
  return mapped::io_error(IoErrorKind::InvalidData, "invalid disk graph arrays " + named + ": " + detail);
}

IoError meta_error(const std::filesystem::path& graph_dir, const std::string& detail) {
  return mapped::io_error(IoErrorKind::InvalidData,
                          "invalid disk graph metadata '" + (graph_dir / kDiskMetaFileName).string() + "': " + detail);
}

// Maps an array read-only with the length `meta` records; a missing file is an empty array and may only
// stand for length 0. A file shorter than recorded may be the array's fault or the record's: both are named.
template <class T>
std::expected<MmapOrVec<T>, IoError> map_array(const std::filesystem::path& path, std::uint64_t len,
                                               const std::filesystem::path& meta) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT && len == 0) return MmapOrVec<T>();
  auto vector = MmapOrVec<T>::open(path, len, mapped::MapAccess::read_only);
  if (!vector) {
    return std::unexpected(mapped::io_error_with_context("mapping", path,
                                                         mapped::io_error_with_message(vector.error(), "length recorded in '" + meta.string() + "': " + vector.error().message)));
  }
  return vector;
}

// Offsets rise from 0 to the entry count, and every entry is an edge of its node with the peer the edge
// records (in connection-type order within a node when the metadata says so), so that no read of the CSR
// can answer an edge the graph does not have.
struct CsrFiles {
  std::filesystem::path offsets, entries, endpoints, meta;
};

// Which part of the graph one CSR covers. A segment's offsets run over its own nodes (graph node =
// node_base + position) or, reaching back into earlier segments, over every node of the graph (node_base
// 0); its entries name segment-local edges, graph edge = edge_base + entry.
struct CsrScope {
  std::uint64_t offset_nodes = 0;  // the offsets cover at most this many nodes
  std::uint64_t node_base = 0;
  std::uint64_t graph_nodes = 0;  // every peer lies below
  std::uint64_t edge_base = 0;
  std::uint64_t edges = 0;  // every entry's edge lies below
};

// Nodes per range of the CSR check, and the threads that check ranges at once.
constexpr std::size_t kCsrCheckNodes = std::size_t{1} << 15;
constexpr unsigned kCsrCheckThreads = 8;
// How many entries ahead of the check their edges' endpoints are fetched.
constexpr std::uint64_t kCsrCheckAhead = 16;

std::expected<void, IoError> check_csr(const MmapOrVec<std::uint64_t>& offsets, const MmapOrVec<CsrEntry>& entries,
                                       const CsrFiles& files, const CsrScope& scope,
                                       std::span<const EdgeEndpoints> endpoints, std::uint64_t live_edges,
                                       bool outgoing, bool sorted_by_type) {
  const std::uint64_t node_slots = scope.offset_nodes;
  const auto& offsets_path = files.offsets;
  const auto& entries_path = files.entries;
  if (offsets.len() == 0) {
    if (entries.len() != 0 || live_edges != 0) {
      return std::unexpected(array_error({offsets_path, entries_path, files.meta}, "no offsets for " +
                                                                                       std::to_string(entries.len()) + " entries"));
    }
    return {};
  }
  if (offsets.len() > node_slots + 1) {
    return std::unexpected(array_error({offsets_path, files.meta}, std::to_string(offsets.len()) + " offsets for " +
                                                                       std::to_string(node_slots) + " node slots"));
  }
  const auto values = offsets.as_span();
  if (values.front() != 0) return std::unexpected(array_error({offsets_path}, "the first offset is not 0"));
  for (std::size_t i = 1; i < values.size(); ++i) {
    if (values[i] < values[i - 1]) {
      return std::unexpected(array_error({offsets_path}, "offset " + std::to_string(i) + " decreases"));
    }
  }
  // Entries past the last offset belong to no node (edges with an endpoint outside the graph, such as the
  // removed ones, sort there) and are never read.
  if (values.back() > entries.len()) {
    return std::unexpected(array_error({offsets_path, entries_path, files.meta},
                                       "the last offset is " + std::to_string(values.back()) + ", past " +
                                           std::to_string(entries.len()) + " entries"));
  }
  const auto list = entries.as_span();
  // The entries of one node range are checked apart from the others, the ranges side by side: the walk reads
  // every edge's endpoints at random and is most of the cost of opening a large graph. Each range keeps its
  // first failure; the lowest failing range names the entry a walk in node order would have named.
  struct RangeCheck {
    std::optional<IoError> failure;
    std::uint64_t listed = 0;
  };
  const std::size_t nodes = values.size() - 1;
  std::vector<RangeCheck> ranges((nodes + kCsrCheckNodes - 1) / kCsrCheckNodes);
  const auto check_range = [&](std::size_t r) {
    RangeCheck& range = ranges[r];
    const std::size_t end = std::min(nodes, (r + 1) * kCsrCheckNodes);
    // The endpoints of the entries a few places ahead are fetched while these are checked: the incoming
    // entries name their edges in no useful order, and each read would otherwise wait for its own miss.
    const std::uint64_t range_end = values[end];
    for (std::size_t node = r * kCsrCheckNodes; node < end; ++node) {
      std::uint64_t previous_type = 0;
      for (std::uint64_t i = values[node]; i < values[node + 1]; ++i) {
        if (i + kCsrCheckAhead < range_end) {
          const auto ahead = list[i + kCsrCheckAhead].edge;
          if (ahead < scope.edges) __builtin_prefetch(&endpoints[scope.edge_base + ahead]);
        }
        const auto entry = list[i];
        if (entry.edge == kNoIndex) continue;
        if (entry.peer >= scope.graph_nodes || entry.edge >= scope.edges) {
          range.failure = array_error({entries_path, files.meta}, "entry " + std::to_string(i) + " leaves the graph");
          return;
        }
        const auto ends = endpoints[scope.edge_base + entry.edge];
        if (ends.source == kNoIndex) continue;  // removed since the CSR was built
        const auto own = outgoing ? ends.source : ends.target;
        const auto peer = outgoing ? ends.target : ends.source;
        if (own != node + scope.node_base || peer != entry.peer) {
          range.failure = array_error({entries_path, offsets_path, files.endpoints},
                                      "entry " + std::to_string(i) + " under node " +
                                          std::to_string(node + scope.node_base) + " does not match edge " +
                                          std::to_string(scope.edge_base + entry.edge));
          return;
        }
        if (sorted_by_type && ends.connection_type < previous_type) {
          range.failure = array_error({entries_path, files.endpoints, files.meta},
                                      "entries of node " + std::to_string(node) + " are not in connection-type order");
          return;
        }
        previous_type = ends.connection_type;
        ++range.listed;
      }
    }
  };
  parallel::for_each_index_parallel(ranges.size(), std::min(parallel::available_parallelism(), kCsrCheckThreads),
                                    check_range);
  std::uint64_t listed = 0;
  for (auto& range : ranges) {
    if (range.failure) return std::unexpected(std::move(*range.failure));
    listed += range.listed;
  }
  if (listed != live_edges) {
    // Too few listed may also come of an offset or a recorded length cut short, so those files are named too.
    return std::unexpected(array_error({entries_path, offsets_path, files.endpoints, files.meta},
                                       std::to_string(listed) + " live entries for " +
                                                                            std::to_string(live_edges) + " live edges"));
  }
  return {};
}

}  // namespace

std::string single_segment_array_name(std::string_view file) { return "seg_000/" + std::string(file); }

std::map<std::string, mapped::FileChecksum, std::less<>> single_segment_checksums(const DiskGraphMeta& meta) {
  std::map<std::string, mapped::FileChecksum, std::less<>> out;
  for (const auto& [file, bytes] : {std::pair{kNodeSlotsFile, meta.node_slots_len * sizeof(NodeSlot)},
                                    std::pair{kEdgeEndpointsFile, meta.edge_endpoints_len * sizeof(EdgeEndpoints)},
                                    std::pair{kOutOffsetsFile, meta.out_offsets_len * sizeof(std::uint64_t)},
                                    std::pair{kOutEdgesFile, meta.out_edges_len * sizeof(CsrEntry)},
                                    std::pair{kInOffsetsFile, meta.in_offsets_len * sizeof(std::uint64_t)},
                                    std::pair{kInEdgesFile, meta.in_edges_len * sizeof(CsrEntry)}}) {
    const auto recorded = meta.file_checksums.find(single_segment_array_name(file));
    if (recorded != meta.file_checksums.end()) out.emplace(file, mapped::FileChecksum{bytes, recorded->second});
  }
  return out;
}

std::map<std::string, mapped::FileChecksum, std::less<>> verified_single_segment_checksums(const std::filesystem::path& graph_dir) {
  auto meta = read_disk_graph_meta(graph_dir);
  if (!meta) return {};
  auto checksums = single_segment_checksums(*meta);
  std::erase_if(checksums, [&](const auto& recorded) {
    const auto path = graph_dir / "seg_000" / recorded.first;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) != recorded.second.len) {
      return true;
    }
    const auto crc = mapped::file_prefix_crc32(path, recorded.second.len);
    return !crc || *crc != recorded.second.crc32;
  });
  return checksums;
}

DiskGraphMeta written_topology_meta(const DiskTopology& topology, const TopologyArrayLengths& lengths,
                                    std::uint64_t live_edges) {
  DiskGraphMeta meta;
  meta.serde_codec_version = kSerdeCodecVersion;
  meta.node_count = topology.node_count;
  meta.node_slots_len = lengths.node_slots;
  meta.edge_count = live_edges;
  meta.next_edge_idx = static_cast<std::uint32_t>(lengths.edge_endpoints);
  meta.out_offsets_len = lengths.out_offsets;
  meta.out_edges_len = lengths.out_edges;
  meta.in_offsets_len = lengths.in_offsets;
  meta.in_edges_len = lengths.in_edges;
  meta.edge_endpoints_len = lengths.edge_endpoints;
  meta.free_node_slots = topology.free_node_slots;
  meta.free_edge_slots = topology.free_edge_slots;
  meta.csr_sorted_by_type = true;
  meta.has_tombstones = false;
  meta.edge_properties_format = 2;
  meta.csr_layout_version = kCsrLayoutVersion;
  meta.sealed_nodes_bound = topology.sealed_nodes_bound;
  meta.disk_format = kDiskFormat;
  return meta;
}

std::expected<DiskGraphMeta, IoError> write_topology(const DiskTopology& topology, const std::filesystem::path& graph_dir) {
  const auto data_dir = graph_dir / "seg_000";
  std::error_code code;
  std::filesystem::create_directories(data_dir, code);
  if (code) return std::unexpected(mapped::io_error_with_context("creating", data_dir, IoError::from_errno(code.value())));

  const auto node_slots = topology.node_slot_count();
  std::vector<NodeSlot> slots;
  slots.reserve(node_slots);
  for (std::uint64_t node = 0; node < node_slots; ++node) slots.push_back(topology.node_slot(static_cast<std::uint32_t>(node)));
  const auto edge_slots = std::max<std::uint64_t>(topology.edge_slot_count(), topology.next_edge_idx);
  std::vector<EdgeEndpoints> endpoints;
  endpoints.reserve(edge_slots);
  for (std::uint64_t edge = 0; edge < edge_slots; ++edge) {
    endpoints.push_back(edge < topology.edge_slot_count() ? topology.endpoints(static_cast<std::uint32_t>(edge))
                                                          : EdgeEndpoints{kNoIndex, kNoIndex, 0});
  }
  const auto live = topology.edge_references();
  const auto out = build_direction(live, node_slots, true);
  const auto in = build_direction(live, node_slots, false);

  for (auto written : {write_array(data_dir / kNodeSlotsFile, slots), write_array(data_dir / kEdgeEndpointsFile, endpoints),
                       write_array(data_dir / kOutOffsetsFile, out.offsets), write_array(data_dir / kOutEdgesFile, out.entries),
                       write_array(data_dir / kInOffsetsFile, in.offsets), write_array(data_dir / kInEdgesFile, in.entries)}) {
    if (!written) return std::unexpected(written.error());
  }
  auto meta = written_topology_meta(
      topology, {node_slots, edge_slots, out.offsets.size(), out.entries.size(), in.offsets.size(), in.entries.size()},
      live.size());
  record_array_checksum(meta, kNodeSlotsFile, slots);
  record_array_checksum(meta, kEdgeEndpointsFile, endpoints);
  record_array_checksum(meta, kOutOffsetsFile, out.offsets);
  record_array_checksum(meta, kOutEdgesFile, out.entries);
  record_array_checksum(meta, kInOffsetsFile, in.offsets);
  record_array_checksum(meta, kInEdgesFile, in.entries);
  if (auto written = write_disk_graph_meta(meta, graph_dir); !written) {
    return std::unexpected(mapped::io_error_with_context("writing", graph_dir / kDiskMetaFileName, written.error()));
  }
  return meta;
}

namespace {

IoError array_error(const std::vector<std::filesystem::path>& paths, const std::string& detail) {
  std::string named;
  for (const auto& path : paths) named += (named.empty() ? "'" : ", '") + path.string() + "'";
  return mapped::io_error(IoErrorKind::InvalidData, "invalid disk graph arrays " + named + ": " + detail);
}

// Maps a segment's array with the length its file holds: a segment's lengths are not recorded, so a file
// that is not a whole number of elements is damaged. A missing file is an empty array.
template <class T>
std::expected<MmapOrVec<T>, IoError> map_whole_array(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return MmapOrVec<T>();
    return std::unexpected(mapped::io_error_with_context("examining", path, IoError::from_errno(errno)));
  }
  if (!S_ISREG(info.st_mode)) return std::unexpected(array_error({path}, "not a regular file"));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size % sizeof(T) != 0) {
    return std::unexpected(array_error({path}, std::to_string(size) + " bytes are not a whole number of " +
                                                   std::to_string(sizeof(T)) + "-byte elements"));
  }
  if (size == 0) return MmapOrVec<T>();
  auto vector = MmapOrVec<T>::open(path, size / sizeof(T), mapped::MapAccess::read_only);
  if (!vector) return std::unexpected(mapped::io_error_with_context("mapping", path, vector.error()));
  return vector;
}

// The bytes of the six arrays of a topology or of one segment, each under the name of its file, and whether
// they lie in a file mapping.
struct NamedArray {
  const char* name;
  std::span<const std::uint8_t> bytes;
  bool mapped;
};
template <class Arrays>
std::array<NamedArray, 6> named_array_bytes(const Arrays& arrays) {
  return {{{kNodeSlotsFile, arrays.node_slots.as_bytes(), arrays.node_slots.is_mapped()},
           {kEdgeEndpointsFile, arrays.edge_endpoints.as_bytes(), arrays.edge_endpoints.is_mapped()},
           {kOutOffsetsFile, arrays.out_offsets.as_bytes(), arrays.out_offsets.is_mapped()},
           {kOutEdgesFile, arrays.out_edges.as_bytes(), arrays.out_edges.is_mapped()},
           {kInOffsetsFile, arrays.in_offsets.as_bytes(), arrays.in_offsets.is_mapped()},
           {kInEdgesFile, arrays.in_edges.as_bytes(), arrays.in_edges.is_mapped()}}};
}

// An array's bytes as mapped, with the checksum a document records for them.
struct RecordedArray {
  std::filesystem::path file, record;
  mapped::FileChecksum recorded;
  std::span<const std::uint8_t> bytes;
  bool mapped = false;
};

// The checksums of an open's arrays are computed side by side; beyond this many threads the pass is bound by
// the memory, not by the CRC.
constexpr unsigned kChecksumThreads = 8;

// The arrays' checksums, in the order listed, each computed on up to kChecksumThreads threads. A mapped
// array's pages are let go once it is read: the checks after this read the arrays again a part at a time,
// and an open that kept every page it read would hold the whole graph resident at once.
std::vector<mapped::FileChecksum> recorded_array_checksums(const std::vector<RecordedArray>& arrays) {
  std::vector<mapped::FileChecksum> out;
  out.reserve(arrays.size());
  const unsigned threads = std::min(parallel::available_parallelism(), kChecksumThreads);
  for (const auto& array : arrays) {
    const std::span<const std::uint8_t> run[] = {array.bytes};
    out.push_back(mapped::bytes_checksums(run, threads).front());
    if (array.mapped) mapped::advise_access(array.bytes.data(), array.bytes.size(), mapped::AccessAdvice::drop);
  }
  return out;
}

struct LoadedSegment {
  std::filesystem::path dir;
  MmapOrVec<NodeSlot> node_slots;
  MmapOrVec<EdgeEndpoints> edge_endpoints;
  MmapOrVec<std::uint64_t> out_offsets, in_offsets;
  MmapOrVec<CsrEntry> out_edges, in_edges;
  std::uint64_t node_base = 0, edge_base = 0, live_edges = 0;

  const MmapOrVec<std::uint64_t>& offsets(bool outgoing) const { return outgoing ? out_offsets : in_offsets; }
  const MmapOrVec<CsrEntry>& entries(bool outgoing) const { return outgoing ? out_edges : in_edges; }
  // Offsets past the segment's own nodes: they run over every node of the graph, as a segment whose new
  // edges reach back into earlier segments has them.
  bool covers_graph(bool outgoing) const { return offsets(outgoing).len() > node_slots.len() + 1; }
};

// One direction of the graph's CSR from its segments: a node's entries segment by segment, in segment
// order, each entry's edge made graph-wide.
void merge_direction(const std::vector<LoadedSegment>& segments, std::uint64_t nodes, bool outgoing,
                     mapped::FilledArray<std::uint64_t>& offsets, mapped::FilledArray<CsrEntry>& entries) {
  std::uint64_t total = 0;
  for (const auto& segment : segments) total += segment.entries(outgoing).len();
  offsets.reserve(nodes + 1);
  entries.reserve(total);
  offsets.push_back(0);
  // A node's entries come from the segments covering the whole graph and from the one segment holding the
  // node, in segment order; the others have none, so they are not visited.
  std::vector<std::size_t> covering;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].covers_graph(outgoing)) covering.push_back(i);
  }
  auto append = [&](const LoadedSegment& segment, std::uint64_t at) {
    const auto positions = segment.offsets(outgoing).as_span();
    if (at + 1 >= positions.size()) return;
    const auto list = segment.entries(outgoing).as_span();
    for (std::uint64_t i = positions[at]; i < positions[at + 1]; ++i) {
      auto entry = list[i];
      if (entry.edge != kNoIndex) entry.edge += static_cast<std::uint32_t>(segment.edge_base);
      entries.push_back(entry);
    }
  };
  std::size_t owner = 0;
  for (std::uint64_t node = 0; node < nodes; ++node) {
    while (owner < segments.size() && node >= segments[owner].node_base + segments[owner].node_slots.len()) ++owner;
    const bool owned = owner < segments.size() && !segments[owner].covers_graph(outgoing);
    bool owner_done = !owned;
    for (const auto index : covering) {
      if (!owner_done && owner < index) {
        append(segments[owner], node - segments[owner].node_base);
        owner_done = true;
      }
      append(segments[index], node);
    }
    if (!owner_done) append(segments[owner], node - segments[owner].node_base);
    offsets.push_back(entries.size());
  }
}

// A graph directory of several segments: each segment's arrays mapped at their file lengths and checked
// against its manifest summary and the graph-wide numbering, then folded into one in-memory set.
std::expected<void, IoError> open_segments(DiskTopology& topology, const std::filesystem::path& graph_dir,
                                           const DiskGraphMeta& meta, const std::vector<SegmentDir>& dirs) {
  const auto meta_path = graph_dir / kDiskMetaFileName;
  const auto manifest_path = graph_dir / kSegmentManifestFileName;
  const auto& listed = topology.segments;
  for (std::size_t i = 0; i < std::max(dirs.size(), listed.size()); ++i) {
    if (i >= listed.size()) return std::unexpected(array_error({dirs[i].path, manifest_path}, "the segment is not listed"));
    if (i >= dirs.size() || dirs[i].number != listed[i].segment_id) {
      return std::unexpected(array_error({graph_dir / segment_dir_name(listed[i].segment_id), manifest_path},
                                         "the listed segment is missing"));
    }
  }
  std::vector<LoadedSegment> segments(dirs.size());
  // Every segment's arrays are mapped first, up to the first that does not map, so that one pass computes
  // their checksums side by side; the checks then run segment by segment in the order a pass over one
  // segment at a time makes them, so the first fault in that order is the one refused.
  std::optional<IoError> unmapped;
  std::size_t mapped_segments = 0;
  while (mapped_segments < dirs.size()) {
    auto& segment = segments[mapped_segments];
    segment.dir = dirs[mapped_segments].path;
    auto map_into = [&](auto& target, const char* name) -> std::expected<void, IoError> {
      auto mapped = map_whole_array<typename std::decay_t<decltype(target)>::value_type>(segment.dir / name);
      if (!mapped) return std::unexpected(mapped.error());
      target = std::move(*mapped);
      return {};
    };
    for (auto mapped : {map_into(segment.node_slots, kNodeSlotsFile), map_into(segment.edge_endpoints, kEdgeEndpointsFile),
                        map_into(segment.out_offsets, kOutOffsetsFile), map_into(segment.out_edges, kOutEdgesFile),
                        map_into(segment.in_offsets, kInOffsetsFile), map_into(segment.in_edges, kInEdgesFile)}) {
      if (!mapped && !unmapped) unmapped = mapped.error();
    }
    if (unmapped) break;
    ++mapped_segments;
  }
  // Segments whose arrays no file change has touched since the save that listed them were checked as they
  // were written: the checksums and the CSR walks are then left out, and the open costs the merge alone.
  bool as_recorded = !unmapped;
  if (as_recorded) {
    const ListedFiles listed_files = read_listed_files(graph_dir);
    for (const auto& dir : dirs) {
      as_recorded = as_recorded && listed_files.segment_arrays_unchanged(dir.path.filename().string());
    }
  }
  // Every array is read whole below; its checksum first, so that a changed value no structural check can
  // see (a node's type, an edge's connection type) is refused too.
  std::vector<RecordedArray> recorded;
  std::vector<std::size_t> recorded_from(mapped_segments + 1, 0);
  for (std::size_t i = 0; i < mapped_segments; ++i) {
    recorded_from[i] = recorded.size();
    for (const auto& [name, bytes, mapped] : named_array_bytes(segments[i])) {
      if (as_recorded) break;
      const auto found = listed[i].file_checksums.find(std::string_view(name));
      if (found != listed[i].file_checksums.end()) {
        recorded.push_back({segments[i].dir / name, manifest_path, found->second, bytes, mapped});
      }
    }
  }
  recorded_from[mapped_segments] = recorded.size();
  const auto actual = recorded_array_checksums(recorded);
  std::uint64_t nodes = 0, edges = 0;
  for (std::size_t i = 0; i < mapped_segments; ++i) {
    auto& segment = segments[i];
    segment.node_base = nodes;
    segment.edge_base = edges;
    const auto& summary = listed[i];
    for (std::size_t at = recorded_from[i]; at < recorded_from[i + 1]; ++at) {
      if (auto intact = disk_graph_check_recorded(recorded[at].file, recorded[at].record, recorded[at].recorded, actual[at]);
          !intact) {
        return std::unexpected(intact.error());
      }
    }
    if (summary.node_id_lo != nodes || summary.node_id_hi < summary.node_id_lo ||
        segment.node_slots.len() != summary.node_id_hi - summary.node_id_lo) {
      return std::unexpected(array_error({segment.dir / kNodeSlotsFile, manifest_path},
                                         std::to_string(segment.node_slots.len()) + " node slots from " +
                                             std::to_string(nodes) + ", listed as nodes " +
                                             std::to_string(summary.node_id_lo) + " to " +
                                             std::to_string(summary.node_id_hi)));
    }
    nodes += segment.node_slots.len();
    edges += segment.edge_endpoints.len();
  }
  if (unmapped) return std::unexpected(*unmapped);
  if (nodes != meta.node_slots_len || edges != meta.edge_endpoints_len || edges > kNoIndex) {
    std::vector<std::filesystem::path> named;
    for (const auto& segment : segments) named.push_back(segment.dir / kEdgeEndpointsFile);
    named.push_back(meta_path);
    return std::unexpected(array_error(named, std::to_string(nodes) + " node slots and " + std::to_string(edges) +
                                                  " edge slots in the segments, " + std::to_string(meta.node_slots_len) +
                                                  " and " + std::to_string(meta.edge_endpoints_len) + " recorded"));
  }
  mapped::FilledArray<NodeSlot> slots;
  mapped::FilledArray<EdgeEndpoints> endpoints;
  slots.reserve(nodes);
  endpoints.reserve(edges);
  std::uint64_t live_nodes = 0, live_edges = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    auto& segment = segments[i];
    std::uint64_t segment_live = 0;
    for (const auto& slot : segment.node_slots.as_span()) {
      segment_live += slot.live();
      slots.push_back(slot);
    }
    std::uint64_t counted = 0;
    for (const auto& [type, count] : listed[i].node_type_counts) counted += count;
    if (segment_live != counted) {
      return std::unexpected(array_error({segment.dir / kNodeSlotsFile, manifest_path},
                                         std::to_string(segment_live) + " live slots, " + std::to_string(counted) + " listed"));
    }
    live_nodes += segment_live;
    const auto own = segment.edge_endpoints.as_span();
    for (std::size_t e = 0; e < own.size(); ++e) {
      endpoints.push_back(own[e]);
      if (own[e].source == kNoIndex) continue;
      if (own[e].source >= nodes || own[e].target >= nodes) {
        return std::unexpected(array_error({segment.dir / kEdgeEndpointsFile, meta_path},
                                           "edge " + std::to_string(segment.edge_base + e) + " leaves the graph"));
      }
      ++segment.live_edges;
    }
    if (segment.live_edges != listed[i].edge_count) {
      return std::unexpected(array_error({segment.dir / kEdgeEndpointsFile, manifest_path},
                                         std::to_string(segment.live_edges) + " live edges, " +
                                             std::to_string(listed[i].edge_count) + " listed"));
    }
    // Copied: the checks and the merge below read the copies, so the segment's pages need not stay.
    mapped::advise_array(segment.node_slots, mapped::AccessAdvice::drop);
    mapped::advise_array(segment.edge_endpoints, mapped::AccessAdvice::drop);
    live_edges += segment.live_edges;
  }
  if (live_nodes != meta.node_count || live_edges != meta.edge_count) {
    return std::unexpected(array_error({manifest_path, meta_path}, std::to_string(live_nodes) + " live nodes and " +
                                                                       std::to_string(live_edges) + " live edges, " +
                                                                       std::to_string(meta.node_count) + " and " +
                                                                       std::to_string(meta.edge_count) + " recorded"));
  }
  for (const auto& segment : segments) {
    if (as_recorded) break;
    for (const bool outgoing : {true, false}) {
      const bool whole = segment.covers_graph(outgoing);
      const CsrScope scope{whole ? nodes : segment.node_slots.len(), whole ? 0 : segment.node_base, nodes,
                           segment.edge_base, segment.edge_endpoints.len()};
      const CsrFiles files{segment.dir / (outgoing ? kOutOffsetsFile : kInOffsetsFile),
                           segment.dir / (outgoing ? kOutEdgesFile : kInEdgesFile), segment.dir / kEdgeEndpointsFile,
                           meta_path};
      // A segment's offsets cover exactly its own nodes, or every node of the graph as it stood when the
      // segment was sealed (through the segment's own last node, which later seals leave behind): any other
      // length is cut short.
      const auto offsets = segment.offsets(outgoing).len();
      const auto sealed_nodes = segment.node_base + segment.node_slots.len();
      if (offsets != segment.node_slots.len() + 1 && offsets != sealed_nodes + 1 && offsets != nodes + 1) {
        return std::unexpected(array_error({files.offsets, manifest_path},
                                           std::to_string(offsets) + " offsets for " + std::to_string(segment.node_slots.len()) +
                                               " segment node slots of " + std::to_string(nodes)));
      }
      if (auto ok = check_csr(segment.offsets(outgoing), segment.entries(outgoing), files, scope, endpoints,
                              segment.live_edges, outgoing, meta.csr_sorted_by_type);
          !ok) {
        return std::unexpected(ok.error());
      }
    }
  }
  mapped::FilledArray<std::uint64_t> out_offsets, in_offsets;
  mapped::FilledArray<CsrEntry> out_edges, in_edges;
  // Each direction's segment pages go once it is merged: the graph reads the merged arrays from then on.
  for (const bool outgoing : {true, false}) {
    merge_direction(segments, nodes, outgoing, outgoing ? out_offsets : in_offsets, outgoing ? out_edges : in_edges);
    for (const auto& segment : segments) {
      mapped::advise_array(segment.offsets(outgoing), mapped::AccessAdvice::drop);
      mapped::advise_array(segment.entries(outgoing), mapped::AccessAdvice::drop);
    }
  }
  topology.node_slots = MmapOrVec<NodeSlot>::from_heap(std::move(slots));
  topology.edge_endpoints = MmapOrVec<EdgeEndpoints>::from_heap(std::move(endpoints));
  topology.out_offsets = MmapOrVec<std::uint64_t>::from_heap(std::move(out_offsets));
  topology.out_edges = MmapOrVec<CsrEntry>::from_heap(std::move(out_edges));
  topology.in_offsets = MmapOrVec<std::uint64_t>::from_heap(std::move(in_offsets));
  topology.in_edges = MmapOrVec<CsrEntry>::from_heap(std::move(in_edges));
  topology.base_as_saved = as_recorded;
  return {};
}

// The arrays of a graph kept in "seg_000": mapped with the recorded lengths and checked in place.
std::expected<void, IoError> open_single_segment(DiskTopology& topology, const std::filesystem::path& graph_dir,
                                                 const DiskGraphMeta& meta_record) {
  const auto* meta = &meta_record;
  const auto data_dir = graph_dir / "seg_000";
  auto map_into = [&](auto& target, const char* name, std::uint64_t len) -> std::expected<void, IoError> {
    auto mapped = map_array<typename std::decay_t<decltype(target)>::value_type>(data_dir / name, len,
                                                                                 graph_dir / kDiskMetaFileName);
    if (!mapped) return std::unexpected(mapped.error());
    target = std::move(*mapped);
    return {};
  };
  for (auto mapped : {map_into(topology.node_slots, kNodeSlotsFile, meta->node_slots_len),
                      map_into(topology.edge_endpoints, kEdgeEndpointsFile, meta->edge_endpoints_len),
                      map_into(topology.out_offsets, kOutOffsetsFile, meta->out_offsets_len),
                      map_into(topology.out_edges, kOutEdgesFile, meta->out_edges_len),
                      map_into(topology.in_offsets, kInOffsetsFile, meta->in_offsets_len),
                      map_into(topology.in_edges, kInEdgesFile, meta->in_edges_len)}) {
    if (!mapped) return std::unexpected(mapped.error());
  }
  // Arrays that no file change has touched since the save that wrote them were checked as they were
  // written: walking them again would make the open's cost that of the graph's size.
  if (arrays_as_recorded(graph_dir)) {
    topology.base_as_saved = true;
    return {};
  }
  // Every array is read whole by the checks below anyway; its checksum first, so that a changed value no
  // structural check can see is refused too.
  std::vector<RecordedArray> recorded;
  for (const auto& [name, bytes, mapped] : named_array_bytes(topology)) {
    const auto found = meta->file_checksums.find(single_segment_array_name(name));
    // The record keeps no byte length of its own: the lengths it states were mapped already.
    if (found != meta->file_checksums.end()) {
      recorded.push_back({data_dir / name, graph_dir / kDiskMetaFileName, {bytes.size(), found->second}, bytes, mapped});
    }
  }
  const auto actual = recorded_array_checksums(recorded);
  for (std::size_t at = 0; at < recorded.size(); ++at) {
    if (auto intact = disk_graph_check_recorded(recorded[at].file, recorded[at].record, recorded[at].recorded, actual[at]);
        !intact) {
      return std::unexpected(intact.error());
    }
  }
  const auto node_slots = meta->node_slots_len;
  const auto edge_slots = meta->edge_endpoints_len;
  std::uint64_t live_nodes = 0;
  for (const auto& slot : topology.node_slots.as_span()) live_nodes += slot.live();
  if (live_nodes != meta->node_count) {
    return std::unexpected(array_error({data_dir / kNodeSlotsFile, graph_dir / kDiskMetaFileName},
                                       std::to_string(live_nodes) + " live slots, " +
                                           std::to_string(meta->node_count) + " recorded"));
  }
  std::uint64_t live_edges = 0;
  const auto endpoints = topology.edge_endpoints.as_span();
  for (std::size_t i = 0; i < endpoints.size(); ++i) {
    if (endpoints[i].source == kNoIndex) continue;
    if (endpoints[i].source >= node_slots || endpoints[i].target >= node_slots) {
      return std::unexpected(array_error({data_dir / kEdgeEndpointsFile, graph_dir / kDiskMetaFileName},
                                         "edge " + std::to_string(i) + " leaves the graph"));
    }
    ++live_edges;
  }
  if (live_edges != meta->edge_count) {
    return std::unexpected(array_error({data_dir / kEdgeEndpointsFile, graph_dir / kDiskMetaFileName},
                                       std::to_string(live_edges) + " live edges, " +
                                           std::to_string(meta->edge_count) + " recorded"));
  }
  const auto meta_path = graph_dir / kDiskMetaFileName;
  // Each direction's pages go once it is checked, and the endpoints' once both are: a statement then reads
  // back from the page cache only what it walks.
  if (auto ok = check_csr(topology.out_offsets, topology.out_edges,
                          {data_dir / kOutOffsetsFile, data_dir / kOutEdgesFile, data_dir / kEdgeEndpointsFile, meta_path},
                          {node_slots, 0, node_slots, 0, edge_slots}, endpoints, live_edges, true, meta->csr_sorted_by_type);
      !ok) {
    return std::unexpected(ok.error());
  }
  mapped::advise_array(topology.out_offsets, mapped::AccessAdvice::drop);
  mapped::advise_array(topology.out_edges, mapped::AccessAdvice::drop);
  if (auto ok = check_csr(topology.in_offsets, topology.in_edges,
                          {data_dir / kInOffsetsFile, data_dir / kInEdgesFile, data_dir / kEdgeEndpointsFile, meta_path},
                          {node_slots, 0, node_slots, 0, edge_slots}, endpoints, live_edges, false, meta->csr_sorted_by_type);
      !ok) {
    return std::unexpected(ok.error());
  }
  mapped::advise_array(topology.in_offsets, mapped::AccessAdvice::drop);
  mapped::advise_array(topology.in_edges, mapped::AccessAdvice::drop);
  mapped::advise_array(topology.edge_endpoints, mapped::AccessAdvice::drop);
  return {};
}

}  // namespace

bool disk_graph_can_seal(const DiskTopology& topology) {
  return topology.base_is_segments && !topology.segments.empty() && topology.segments.back().node_id_hi == topology.sealed_nodes_bound &&
         topology.node_slots.len() == topology.sealed_nodes_bound && !topology.appended_nodes.empty() &&
         topology.changed_node_slots.empty() && topology.removed_edges.empty() && !topology.has_tombstones &&
         topology.pending_edges.len() == 0 && topology.next_edge_idx == topology.edge_slot_count() &&
         topology.edge_slot_count() <= kNoIndex && topology.node_slot_count() <= kNoIndex;
}

namespace {

// A published segment's files are never written again, so the next generation shares them.
std::expected<void, IoError> link_segment(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code code;
  if (!std::filesystem::create_directory(to, code)) {
    return std::unexpected(mapped::io_error_with_context("creating", to, IoError::from_errno(code ? code.value() : EEXIST)));
  }
  std::expected<void, IoError> linked;
  const auto listed = vantrel::dir_listing::for_each_entry(from, [&](const vantrel::dir_listing::ListedEntry& entry) {
    const std::filesystem::path source = from / entry.name;
    if (entry.kind == vantrel::dir_listing::EntryKind::unreadable) {
      linked = std::unexpected(mapped::io_error_with_context("examining", source, IoError::from_errno(entry.kind_error.value())));
      return vantrel::dir_listing::Visit::stop;
    }
    // Links are never followed: only the segment's own regular files are shared.
    if (entry.kind != vantrel::dir_listing::EntryKind::regular) return vantrel::dir_listing::Visit::next;
    const auto target = to / entry.name;
    std::filesystem::create_hard_link(source, target, code);
    if (code == std::errc::cross_device_link) {
      code.clear();
      std::filesystem::copy_file(source, target, code);
    }
    if (code) {
      linked = std::unexpected(mapped::io_error_with_context("linking", target, IoError::from_errno(code.value())));
      return vantrel::dir_listing::Visit::stop;
    }
    return vantrel::dir_listing::Visit::next;
  });
  if (listed.error()) {
    return std::unexpected(mapped::io_error_with_context("listing", from, IoError::from_errno(listed.error().value())));
  }
  return linked;
}

}  // namespace

std::expected<SegmentSummary, IoError> write_sealed_segment(const DiskTopology& topology,
                                                            const std::filesystem::path& previous_dir,
                                                            const std::filesystem::path& graph_dir) {
  const auto previous = list_segment_dirs(previous_dir);
  if (previous.size() != topology.segments.size()) {
    return std::unexpected(array_error({previous_dir / kSegmentManifestFileName},
                                       std::to_string(previous.size()) + " segment directories for " +
                                           std::to_string(topology.segments.size()) + " listed segments"));
  }
  if (!previous.empty() && previous.back().number == kNoIndex) {
    return std::unexpected(array_error({previous.back().path}, "no segment number follows it"));
  }
  std::error_code code;
  std::filesystem::create_directories(graph_dir, code);
  if (code) return std::unexpected(mapped::io_error_with_context("creating", graph_dir, IoError::from_errno(code.value())));
  for (const auto& segment : previous) {
    if (auto linked = link_segment(segment.path, graph_dir / segment.path.filename()); !linked) {
      return std::unexpected(linked.error());
    }
  }
  SegmentSummary summary;
  summary.segment_id = previous.empty() ? 0 : previous.back().number + 1;
  const auto segment_dir = graph_dir / segment_dir_name(summary.segment_id);
  if (!std::filesystem::create_directory(segment_dir, code)) {
    return std::unexpected(mapped::io_error_with_context("creating", segment_dir, IoError::from_errno(code ? code.value() : EEXIST)));
  }

  const std::uint64_t first_node = topology.sealed_nodes_bound;
  const std::uint64_t nodes = topology.node_slot_count();
  summary.node_id_lo = static_cast<std::uint32_t>(first_node);
  summary.node_id_hi = static_cast<std::uint32_t>(nodes);
  std::vector<NodeSlot> slots;
  slots.reserve(nodes - first_node);
  for (std::uint64_t node = first_node; node < nodes; ++node) {
    slots.push_back(topology.node_slot(static_cast<std::uint32_t>(node)));
    if (slots.back().live()) ++summary.node_type_counts[slots.back().node_type];
  }
  // Segment-local edge i is graph edge (edges before the segment) + i, so the edge order is kept.
  const auto& endpoints = topology.appended_edges;
  std::vector<DiskEdgeRef> live;
  bool reaches_back = false;
  for (std::size_t i = 0; i < endpoints.size(); ++i) {
    const auto ends = endpoints[i];
    if (ends.source == kNoIndex) continue;
    reaches_back = reaches_back || ends.source < first_node || ends.target < first_node;
    live.push_back({ends.connection_type, ends.source, ends.target, static_cast<std::uint32_t>(i)});
    summary.conn_types.insert(ends.connection_type);
  }
  summary.edge_count = live.size();
  auto out = build_direction(live, nodes, true);
  auto in = build_direction(live, nodes, false);
  if (!reaches_back) {
    // No entry belongs to an earlier node, so those offsets are all 0 and the segment's own start there.
    for (auto* csr : {&out, &in}) csr->offsets.erase(csr->offsets.begin(), csr->offsets.begin() + static_cast<std::ptrdiff_t>(first_node));
  }
  for (auto written : {write_array(segment_dir / kNodeSlotsFile, slots), write_array(segment_dir / kEdgeEndpointsFile, endpoints),
                       write_array(segment_dir / kOutOffsetsFile, out.offsets), write_array(segment_dir / kOutEdgesFile, out.entries),
                       write_array(segment_dir / kInOffsetsFile, in.offsets), write_array(segment_dir / kInEdgesFile, in.entries)}) {
    if (!written) return std::unexpected(written.error());
  }
  summary.file_checksums = {{kNodeSlotsFile, array_checksum(slots)},         {kEdgeEndpointsFile, array_checksum(endpoints)},
                            {kOutOffsetsFile, array_checksum(out.offsets)},  {kOutEdgesFile, array_checksum(out.entries)},
                            {kInOffsetsFile, array_checksum(in.offsets)},    {kInEdgesFile, array_checksum(in.entries)}};
  // The lengths of the arrays the segments fold into when the graph is opened.
  auto meta = written_topology_meta(topology,
                                    {nodes, topology.edge_slot_count(), nodes + 1, topology.out_edges.len() + out.entries.size(),
                                     nodes + 1, topology.in_edges.len() + in.entries.size()},
                                    topology.edge_count);
  meta.sealed_nodes_bound = static_cast<std::uint32_t>(nodes);
  if (auto written = write_disk_graph_meta(meta, graph_dir); !written) {
    return std::unexpected(mapped::io_error_with_context("writing", graph_dir / kDiskMetaFileName, written.error()));
  }
  return summary;
}

std::expected<DiskTopology, IoError> open_topology(const std::filesystem::path& graph_dir, timing::LoadTimer* timer) {
  timing::LoadTimer off;
  timing::LoadTimer& stages = timer != nullptr ? *timer : off;
  auto meta = read_disk_graph_meta(graph_dir);
  if (!meta) return std::unexpected(meta.error());
  if (auto supported = disk_graph_check_versions(*meta); !supported) {
    return std::unexpected(meta_error(graph_dir, supported.error().message));
  }
  if (meta->node_slots_len > kNoIndex || meta->edge_endpoints_len > kNoIndex || meta->node_count > meta->node_slots_len ||
      meta->edge_count > meta->edge_endpoints_len || meta->next_edge_idx != meta->edge_endpoints_len) {
    return std::unexpected(meta_error(graph_dir, "counts do not fit the recorded array lengths"));
  }
  timing::load_timer_mark("dg.meta_parse", stages);
  auto segments = read_segment_manifest(graph_dir);
  if (!segments) return std::unexpected(segments.error());
  timing::load_timer_mark("dg.segment_manifest", stages);
  DiskTopology topology;
  topology.segments = std::move(*segments);
  const auto dirs = list_segment_dirs(graph_dir);
  // A manifest listing several segments is checked against the directories even when one is left.
  const bool several = dirs.size() >= 2 || topology.segments.size() >= 2;
  auto opened = several ? open_segments(topology, graph_dir, *meta, dirs) : open_single_segment(topology, graph_dir, *meta);
  if (!opened) return std::unexpected(opened.error());
  const auto node_slots = meta->node_slots_len;
  const auto edge_slots = meta->edge_endpoints_len;
  for (const auto slot : meta->free_node_slots) {
    if (slot >= node_slots) return std::unexpected(meta_error(graph_dir, "free node slot " + std::to_string(slot) + " leaves the graph"));
  }
  for (const auto edge : meta->free_edge_slots) {
    if (edge >= edge_slots) return std::unexpected(meta_error(graph_dir, "free edge slot " + std::to_string(edge) + " leaves the graph"));
  }
  topology.free_node_slots = std::move(meta->free_node_slots);
  topology.free_edge_slots = std::move(meta->free_edge_slots);
  topology.node_count = meta->node_count;
  topology.edge_count = meta->edge_count;
  topology.next_edge_idx = meta->next_edge_idx;
  topology.sealed_nodes_bound = meta->sealed_nodes_bound;
  // Segments are each sorted by type; their merge lists a node's entries segment by segment.
  topology.csr_sorted_by_type = meta->csr_sorted_by_type && !several;
  topology.has_tombstones = meta->has_tombstones;
  topology.base_is_segments = true;
  timing::load_timer_mark("dg.segment_csr", stages);
  return topology;
}

}  // namespace tessel::graph::storage::disk
