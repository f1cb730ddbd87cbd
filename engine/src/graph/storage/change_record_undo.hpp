#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "graph/storage/change_record.hpp"
#include "graph/storage/memory_graph.hpp"

namespace tessel::graph::storage {

// Undoes one record of the storage's own kinds on the in-memory graph and answers true; answers false,
// changing nothing, for the index-entry kinds, which the graph container undoes. The graph must hold no
// change-record list while it is rolled back, so that undoing journals nothing.
//
// A removed node or edge that cannot go back into the slot it was recorded in is a broken journal: the
// element stays where it landed and the answer is the fault's text (`rollback_slot_fault`); the caller must
// undo nothing further.
std::expected<bool, std::string> undo_storage_change_record(MemoryGraph& graph, const ChangeRecord& record);

// "statement rollback re-inserted a node (an edge) on slot {placed} instead of {recorded}; ..." (kind: "node"
// or "edge").
std::string rollback_slot_fault(std::string_view kind, std::uint32_t placed, std::uint32_t recorded);

}  // namespace tessel::graph::storage
