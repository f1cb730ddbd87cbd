#include "graph/storage/disk/topology_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <span>
#include <string>
#include <system_error>
#include <vector>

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

std::expected<void, IoError> check_csr(const MmapOrVec<std::uint64_t>& offsets, const MmapOrVec<CsrEntry>& entries,
                                       const CsrFiles& files, std::uint64_t node_slots,
                                       std::span<const EdgeEndpoints> endpoints, std::uint64_t live_edges,
                                       bool outgoing, bool sorted_by_type) {
  const std::uint64_t edge_slots = endpoints.size();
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
  std::uint64_t listed = 0;
  for (std::size_t node = 0; node + 1 < values.size(); ++node) {
    std::uint64_t previous_type = 0;
    for (std::uint64_t i = values[node]; i < values[node + 1]; ++i) {
      const auto entry = list[i];
      if (entry.edge == kNoIndex) continue;
      if (entry.peer >= node_slots || entry.edge >= edge_slots) {
        return std::unexpected(array_error({entries_path, files.meta}, "entry " + std::to_string(i) + " leaves the graph"));
      }
      const auto ends = endpoints[entry.edge];
      if (ends.source == kNoIndex) continue;  // removed since the CSR was built
      const auto own = outgoing ? ends.source : ends.target;
      const auto peer = outgoing ? ends.target : ends.source;
      if (own != node || peer != entry.peer) {
        return std::unexpected(array_error({entries_path, offsets_path, files.endpoints},
                                           "entry " + std::to_string(i) + " under node " + std::to_string(node) +
                                               " does not match edge " + std::to_string(entry.edge)));
      }
      if (sorted_by_type && ends.connection_type < previous_type) {
        return std::unexpected(array_error({entries_path, files.endpoints, files.meta},
                                           "entries of node " + std::to_string(node) +
                                               " are not in connection-type order"));
      }
      previous_type = ends.connection_type;
      ++listed;
    }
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
  const auto meta = written_topology_meta(
      topology, {node_slots, edge_slots, out.offsets.size(), out.entries.size(), in.offsets.size(), in.entries.size()},
      live.size());
  if (auto written = write_disk_graph_meta(meta, graph_dir); !written) {
    return std::unexpected(mapped::io_error_with_context("writing", graph_dir / kDiskMetaFileName, written.error()));
  }
  return meta;
}

std::expected<DiskTopology, IoError> open_topology(const std::filesystem::path& graph_dir) {
  auto meta = read_disk_graph_meta(graph_dir);
  if (!meta) return std::unexpected(meta.error());
  if (meta->serde_codec_version != kSerdeCodecVersion) {
    return std::unexpected(meta_error(graph_dir, "unsupported codec version " + std::to_string(meta->serde_codec_version)));
  }
  if (meta->disk_format > kDiskFormat) {
    return std::unexpected(meta_error(graph_dir, "unsupported disk format " + std::to_string(meta->disk_format)));
  }
  if (meta->node_slots_len > kNoIndex || meta->edge_endpoints_len > kNoIndex || meta->node_count > meta->node_slots_len ||
      meta->edge_count > meta->edge_endpoints_len || meta->next_edge_idx != meta->edge_endpoints_len) {
    return std::unexpected(meta_error(graph_dir, "counts do not fit the recorded array lengths"));
  }
  auto segments = read_segment_manifest(graph_dir);
  if (!segments) return std::unexpected(segments.error());
  const auto data_dir = graph_dir / "seg_000";
  DiskTopology topology;
  topology.segments = std::move(*segments);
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
  if (auto ok = check_csr(topology.out_offsets, topology.out_edges,
                          {data_dir / kOutOffsetsFile, data_dir / kOutEdgesFile, data_dir / kEdgeEndpointsFile, meta_path},
                          node_slots, endpoints, live_edges, true, meta->csr_sorted_by_type);
      !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = check_csr(topology.in_offsets, topology.in_edges,
                          {data_dir / kInOffsetsFile, data_dir / kInEdgesFile, data_dir / kEdgeEndpointsFile, meta_path},
                          node_slots, endpoints, live_edges, false, meta->csr_sorted_by_type);
      !ok) {
    return std::unexpected(ok.error());
  }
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
  topology.csr_sorted_by_type = meta->csr_sorted_by_type;
  topology.has_tombstones = meta->has_tombstones;
  return topology;
}

}  // namespace tessel::graph::storage::disk
