#pragma once

#include "graph/storage/change_record.hpp"
#include "graph/storage/memory_graph.hpp"

namespace tessel::graph::storage {

// Undoes one record of the storage's own kinds on the in-memory graph and answers true; answers false,
// changing nothing, for the index-entry kinds, which the graph container undoes. The graph must hold no
// change-record list while it is rolled back, so that undoing journals nothing.
bool undo_storage_change_record(MemoryGraph& graph, const ChangeRecord& record);

}  // namespace tessel::graph::storage
