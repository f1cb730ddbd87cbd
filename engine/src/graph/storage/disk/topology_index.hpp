#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "graph/storage/disk/disk_topology.hpp"
#include "graph/storage/mapped/io_error.hpp"

// Two structures derived from a disk graph's arrays and stored beside them, each as three exact-size files:
// the connection-type inverted index (for a type, the nodes with an outgoing edge of it, ascending) and the
// peer-count histogram (for a type, how many live edges of it end at each node). They describe the arrays
// at the time of the build; readers add the overflow edges themselves.
namespace tessel::graph::storage::disk {

using mapped::IoError;

struct ConnTypeIndex {
  MmapOrVec<std::uint64_t> types;    // ascending
  MmapOrVec<std::uint64_t> offsets;  // types + 1 positions into `sources`
  MmapOrVec<std::uint32_t> sources;  // per type, ascending
};

struct PeerCountHistogram {
  MmapOrVec<std::uint64_t> types;    // ascending
  MmapOrVec<std::uint64_t> offsets;  // types + 1 positions, counted in pairs
  MmapOrVec<std::uint32_t> entries;  // (peer, count) pairs, per type in ascending peer order
};

// From the outgoing CSR of the first `node_count` nodes, reading each entry's type from the stored edge
// endpoints. Writes "conn_type_index_{types,offsets,sources}.bin" into `dir` (never over an existing file)
// and answers them mapped read-only.
std::expected<ConnTypeIndex, IoError> build_conn_type_index(const DiskTopology& topology, std::uint64_t node_count,
                                                            const std::filesystem::path& dir);

// From edge records (a record with source 0xFFFFFFFF does not count). Writes
// "peer_count_{types,offsets,entries}.bin"; no records: nothing is written and the arrays are empty.
std::expected<PeerCountHistogram, IoError> build_peer_count_histogram(std::span<const EdgeEndpoints> records,
                                                                      const std::filesystem::path& dir);

// The same histogram from the incoming CSR of the first `node_count` nodes, whose ranges run by connection
// type: each (type, peer) count is one run of a range, so the memory taken is that of the result, where the
// records' form needs a hash entry per pair. Every live edge must lie in a range (as after a CSR build).
std::expected<PeerCountHistogram, IoError> build_peer_count_histogram_from_csr(const DiskTopology& topology,
                                                                               std::uint64_t node_count,
                                                                               const std::filesystem::path& dir);

// The sources listed for a type (at most `limit`), or nothing when the type is not in the index.
std::optional<std::vector<std::uint32_t>> index_sources_of_type(const ConnTypeIndex& index, std::uint64_t type,
                                                                std::optional<std::size_t> limit);
// The per-peer counts of a type, or nothing when the type is not in the histogram.
std::optional<hashing::FlatHashMap<std::uint32_t, std::uint32_t>> histogram_peer_counts(
    const PeerCountHistogram& histogram, std::uint64_t type);

}  // namespace tessel::graph::storage::disk
