#pragma once

#include <span>
#include <utility>

#include "datatypes/value.hpp"
#include "graph/storage/memory_graph.hpp"

namespace tessel::graph::storage {

// Journals a copy of a node's record (id, title, own property map) so that rollback can put it back.
// Nothing without a change-record list, for a node that is not live, or for a node already journalled in
// the statement (created in it, or imaged before): the first image is the one rollback needs.
void node_record_snapshot(MemoryGraph& graph, NodeIndex node);

// The first step of every single-property write to a node of the in-memory graph: journals what the node
// holds now. A node with its own property map is imaged whole; a column-backed node journals the layout
// of its type's store (so that columns the write adds or widens are cut back) and then one cell record per
// column of its row (an empty cell as none, so that rollback clears a cell the write fills), with
// `overrides` taking the place of the stored values of their keys. Nothing without a change-record list,
// for an index that is not a live node, for a type without a store or for a row that is not there.
void snapshot_node_before_write(MemoryGraph& graph, NodeIndex node,
                                std::span<const std::pair<InternedKey, datatypes::Value>> overrides = {});

// The column part of the above, for any holder of a store and a list (the in-memory graph, a fork): the
// layout record, then one cell record per column of the row. Nothing for a row that is not there.
void push_column_snapshot(const column_store::ColumnStore& store, ChangeRecordList& list, InternedKey node_type,
                          std::uint32_t row, std::span<const std::pair<InternedKey, datatypes::Value>> overrides = {});

}  // namespace tessel::graph::storage
