#pragma once

#include <expected>

#include "graph/storage/disk/disk_topology.hpp"
#include "graph/storage/disk/generation_rebind.hpp"
#include "graph/storage/disk/writer_lock.hpp"

// Copying a disk graph without touching the disk: every array mapped from a file is mapped a second time
// from the same file, with the access the source has (a published generation stays read-only), so the
// copy costs nothing in proportion to the mapped arrays; the overlays and lists are copied. The copy is
// no writer: it takes the writer lock and a working directory of its own at its first change.
namespace tessel::graph::storage::disk {

struct DiskGraphCopy {
  DiskTopology topology;
  DiskGenerationBinding binding;
  DiskWriteState write_state;
};

// The copy of a graph. An array that cannot be mapped again ends the copy with
// "failed to clone disk <label> snapshot: <error>" (labels "node slots", "out offsets", "out edges",
// "in offsets", "in edges", "edge endpoints"); what was copied so far is released.
std::expected<DiskGraphCopy, IoError> disk_graph_try_clone(const DiskTopology& topology,
                                                           const DiskGenerationBinding& binding,
                                                           const DiskWriteState& write_state);

}  // namespace tessel::graph::storage::disk
