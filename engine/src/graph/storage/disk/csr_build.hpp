#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>

#include "graph/storage/disk/csr_external_sort.hpp"
#include "graph/storage/disk/disk_graph_meta.hpp"
#include "graph/storage/disk/disk_topology.hpp"
#include "graph/storage/disk/topology_index.hpp"

// Turning a disk graph's pending edge table into its CSR array files in bounded memory. Both directions are
// ordered by the external merge sort, so the memory a build takes is its degree counters (16 bytes per node
// slot) and one chunk of the sort, whatever the number of edges.
//
// Every new file is written exclusively into a private output directory inside the data directory and
// renamed over the old one only when all of them are complete, so a build that fails before the renames
// leaves the graph's arrays and files as they were (its output directory stays for inspection). The data directory is a writer's own: published generations are never built into.
namespace tessel::graph::storage::disk {

struct CsrBuildOptions {
  std::uint64_t chunk_records = kDefaultChunkRecords;  // records the sort holds in memory at once
  std::uint64_t merge_fan_in = kDefaultMergeFanIn;
  std::ostream* progress = nullptr;  // progress lines, only when given
  // Names the build's temporary directories; the wall clock in nanoseconds when absent.
  std::optional<std::uint64_t> stamp;
};

// The options a build takes from TESSEL_CSR_CHUNK_MB, TESSEL_CSR_FORCE_CHUNKS and TESSEL_BUILD_DEBUG (any
// value, also empty, writes progress lines to standard error) for `edges` edges.
CsrBuildOptions csr_build_options_from_env(std::uint64_t edges);

struct CsrBuildResult {
  DiskGraphMeta meta;
  ConnTypeIndex conn_type_index;
  PeerCountHistogram peer_counts;
  CsrSortReport out_sort, in_sort;
};

// Builds the arrays of `topology.pending_edges` over its node slots into `data_dir`: "node_slots.bin",
// "edge_endpoints.bin", both offsets files and both CSR files, then the connection-type index and the
// peer-count histogram beside them, and "disk_graph_meta.json" into the parent of `data_dir`. The topology
// then maps the new files read-only and holds no overlays; its pending table is emptied. No pending edges:
// nothing happens and nothing is answered.
//
// Within a node's range entries run by connection type, then edge index. An endpoint outside the node
// slots (0xFFFFFFFF for a removed edge) joins no range: such entries lie past the last offset.
std::expected<std::optional<CsrBuildResult>, IoError> disk_csr_build(DiskTopology& topology,
                                                                     const std::filesystem::path& data_dir,
                                                                     const CsrBuildOptions& options);

}  // namespace tessel::graph::storage::disk
