#pragma once

#include "graph/storage/scan/record_read_guard_state.hpp"

namespace tessel::graph::storage {

class GraphBackend;

// A registered reader of the backend's records for the guard's life: a disk graph drops no record read
// under it while it is held. Empty (and free) on the other storage variants. Taken by every entry point
// that reads records (statements, saves, the finish of a load) before its first read.
disk::RecordReadGuard storage_read_guard(const GraphBackend& backend);

}  // namespace tessel::graph::storage
