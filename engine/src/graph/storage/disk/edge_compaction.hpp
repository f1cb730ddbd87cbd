#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include "graph/storage/disk/disk_topology.hpp"

// Renumbering a disk graph's edges densely before a whole save: the live edges keep their slot order and
// take the numbers 0, 1, ...; removed slots and edges whose endpoints lie outside the node slots are
// dropped, and the CSR arrays are built afresh over the new numbers, so the saved arrays carry neither
// tombstones nor overflow lists. The compacted topology is built beside the graph's own and only put in
// its place once every fallible step has succeeded, so a compaction that fails leaves the graph as it was.
namespace tessel::graph::storage::disk {

// The transient table of the kept edges' endpoints, in the writer's working directory while a compaction runs.
inline constexpr const char* kCompactPendingFile = "_compact_pending.bin";

// The new slot of every old edge slot; kNoIndex for a dropped one.
struct EdgeRenumbering {
  std::vector<std::uint32_t> new_slot;
  std::uint32_t kept = 0;

  std::uint64_t old_slots() const noexcept { return new_slot.size(); }
};

struct CompactedTopology {
  DiskTopology topology;
  EdgeRenumbering renumbering;
  // Where the compacted arrays were built; the caller may put further files of the same numbering there.
  std::filesystem::path data_dir;
};

// The total length of the outgoing overflow lists: the edges added since the CSR arrays were built.
std::uint64_t overflow_edge_count(const DiskTopology& topology);

// Builds the compacted topology of `topology` into a fresh directory under `working_dir` (a writer's own:
// never a published generation), with the pending table at `working_dir`/_compact_pending.bin, removed
// again before it returns. `topology` is only read and must hold a live edge (one added since its arrays
// were built is always live).
std::expected<CompactedTopology, IoError> disk_topology_compact_edges(const DiskTopology& topology,
                                                                      const std::filesystem::path& working_dir);

// Puts the compacted arrays in place of the graph's: its edge overlays are emptied, its edge counters and
// free edge slots follow the new numbering; its nodes, node counters and segments stay.
void disk_topology_install_compacted(DiskTopology& topology, DiskTopology&& compacted) noexcept;

}  // namespace tessel::graph::storage::disk
