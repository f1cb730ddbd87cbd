#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "graph/storage/disk/disk_records.hpp"
#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped/mmap_or_vec.hpp"

// The outgoing direction of a CSR build by scattering rather than sorting: every edge is placed straight at
// its source's write cursor (a copy of the outgoing offsets), so the entries need no sort by node. Edges
// pass through node-range partitions held in memory and are flushed partition by partition, which keeps
// each flush's writes inside one region of the file at a time; within a node, edges arrive in ascending
// index, and a stable sort of each node's range by connection type then gives the order of the merge sort:
// (connection type, edge index).
namespace tessel::graph::storage::disk {

// Node slots per scatter partition without settings.
inline constexpr std::uint64_t kDefaultCsrPartitionNodes = 1000000;
// Bytes of 12-byte scatter records held before a flush: 512 MiB.
inline constexpr std::uint64_t kDefaultCsrScatterBufferBytes = std::uint64_t{1} << 29;

// One buffered edge (12 bytes; held in memory only).
struct CsrScatterRecord {
  std::uint32_t edge = 0;
  std::uint32_t source = 0;
  std::uint32_t target = 0;
};
static_assert(sizeof(CsrScatterRecord) == 12);

struct CsrScatterOptions {
  std::uint64_t partition_nodes = kDefaultCsrPartitionNodes;    // 0 counts as 1
  std::uint64_t buffer_bytes = kDefaultCsrScatterBufferBytes;   // at least one record is always held
  unsigned threads = 0;                                         // of the sort by type; 0: what the process can run
};

// What a scatter did, for its caller's checks and benchmarks.
struct CsrScatterReport {
  std::uint64_t partitions = 0;
  std::uint64_t flushes = 0;
  std::uint64_t most_buffered_bytes = 0;  // the most the partitions held at once, never above the ceiling
};

// Writes "out_edges.bin" at `path` (created exclusively) with `edges.size()` entries and answers it mapped:
// the range of node n, [out_offsets[n], out_offsets[n + 1]), holds (target, edge index) of the edges whose
// source is n, in ascending edge index. `out_offsets` holds node_count + 1 running sums of the outgoing
// degrees. An edge whose source is not below the node count joins no range; the places from
// out_offsets[node_count] on stay zero.
std::expected<mapped::MmapOrVec<CsrEntry>, mapped::IoError> csr_scatter_outgoing(
    std::span<const EdgeEndpoints> edges, std::span<const std::uint64_t> out_offsets, const std::filesystem::path& path,
    const CsrScatterOptions& options, CsrScatterReport* report = nullptr);

// Orders every node's range of `out_edges` (ascending edge index, as the scatter leaves them) by the
// connection type of `edges`, stably, on up to `threads` threads (0: what the process can run).
void csr_sort_ranges_by_type(mapped::MmapOrVec<CsrEntry>& out_edges, std::span<const std::uint64_t> out_offsets,
                             std::span<const EdgeEndpoints> edges, unsigned threads);

}  // namespace tessel::graph::storage::disk
