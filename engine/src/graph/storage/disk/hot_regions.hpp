#pragma once

#include "graph/storage/disk/disk_topology.hpp"
#include "graph/storage/mapped/access_advice.hpp"

namespace tessel::graph::storage::disk {

// Asks the kernel to read in the two adjacency offset arrays, which every walk from a node reads first, so
// that an open on request pays their page faults at once rather than at the first statements. Advice only:
// an array on the heap, or advice the kernel refuses, is left as it is.
inline void advise_hot_regions(const DiskTopology& topology) noexcept {
  mapped::advise_array(topology.out_offsets, mapped::AccessAdvice::will_need);
  mapped::advise_array(topology.in_offsets, mapped::AccessAdvice::will_need);
}

}  // namespace tessel::graph::storage::disk
