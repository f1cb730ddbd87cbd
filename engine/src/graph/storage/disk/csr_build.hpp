#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>

#include "graph/storage/disk/csr_external_sort.hpp"
#include "graph/storage/disk/csr_scatter.hpp"
#include "graph/storage/disk/disk_graph_meta.hpp"
#include "graph/storage/disk/disk_topology.hpp"
#include "graph/storage/disk/topology_index.hpp"

// Turning a disk graph's pending edge table into its CSR array files in bounded memory, by one of two
// roads that write the same files. The partitioned road (the default) scatters the outgoing entries to
// their places through node-range partitions (its memory: 16 bytes per node slot for the cursors and the
// offsets, the partitions up to their ceiling) and sorts the incoming ones with the external merge sort;
// the merge-sort road orders both directions with that sort (its memory: the degree counters and one chunk
// of the sort). The one difference in what they write: the places of "out_edges.bin" past the last node's
// range, which belong to no node and are never read, hold the edges outside the node slots under the
// merge sort and stay zero under the scatter.
//
// Every new file is written exclusively into a private output directory inside the data directory and
// renamed over the old one only when all of them are complete, so a build that fails before the renames
// leaves the graph's arrays and files as they were (its output directory stays for inspection). The data directory is a writer's own: published generations are never built into.
namespace tessel::graph::storage::disk {

enum class CsrAlgorithm { Partitioned, MergeSort };

struct CsrBuildOptions {
  CsrAlgorithm algorithm = CsrAlgorithm::Partitioned;
  // Records the external sort holds in memory at once; when absent, kDefaultInSortChunkRecords for the
  // partitioned road and kDefaultChunkRecords for the merge sort.
  std::optional<std::uint64_t> chunk_records;
  CsrScatterOptions scatter;  // the partitioned road only
  std::uint64_t merge_fan_in = kDefaultMergeFanIn;
  std::ostream* progress = nullptr;  // progress lines, only when given
  // Names the build's temporary directories; the wall clock in nanoseconds when absent.
  std::optional<std::uint64_t> stamp;
};

// The options a build takes for `edges` edges from TESSEL_CSR_ALGO (exactly "merge_sort" selects the merge
// sort, anything else the partitioned road), TESSEL_CSR_CHUNK (nodes per partition), TESSEL_CSR_CHUNK_MB,
// TESSEL_CSR_FORCE_CHUNKS (the merge sort only) and TESSEL_BUILD_DEBUG (any value, also empty, writes
// progress lines to standard error).
CsrBuildOptions csr_build_options_from_env(std::uint64_t edges);

struct CsrBuildResult {
  DiskGraphMeta meta;
  ConnTypeIndex conn_type_index;
  PeerCountHistogram peer_counts;
  CsrSortReport out_sort, in_sort;  // out_sort: the merge sort only
  CsrScatterReport scatter;          // the partitioned road only
};

// Builds the arrays of `topology.pending_edges` over its node slots into `data_dir`: "node_slots.bin",
// "edge_endpoints.bin", both offsets files and both CSR files, then the connection-type index and the
// peer-count histogram beside them, and "disk_graph_meta.json" into the parent of `data_dir`. The topology
// then maps the new files read-only and holds no overlays; its pending table is emptied. No pending edges:
// nothing happens and nothing is answered.
//
// Within a node's range entries run by connection type, then edge index. An endpoint outside the node
// slots (0xFFFFFFFF for a removed edge) joins no range: such entries lie past the last offset. Building
// the same table again writes the same files.
std::expected<std::optional<CsrBuildResult>, IoError> disk_csr_build(DiskTopology& topology,
                                                                     const std::filesystem::path& data_dir,
                                                                     const CsrBuildOptions& options);

}  // namespace tessel::graph::storage::disk
