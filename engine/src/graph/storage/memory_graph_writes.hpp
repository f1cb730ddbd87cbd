#pragma once

#include <optional>

#include "datatypes/value.hpp"
#include "graph/storage/memory_graph.hpp"

namespace tessel::graph::storage {

// The in-memory graph's own writes of one node or edge. Each journals what it is about to change when the
// graph holds a change-record list (at most one before-image per node and per edge and statement), and a
// node or edge that is not live takes nothing: the value offered is dropped.

// A column-backed node whose type has a store keeps its title in the store (journalled as the old title
// cell); any other node, or a store that does not take the value, keeps it in its record, journalled as the
// record's before-image so that rollback restores the old title too.
void memory_graph_set_node_title(MemoryGraph& graph, NodeIndex node, datatypes::Value title);
// A column-backed node whose type has no store stores nothing.
void memory_graph_set_node_property(MemoryGraph& graph, NodeIndex node, InternedKey key, datatypes::Value value);
// The old value, or none when the node does not hold the key. A column cell is set to Null.
std::optional<datatypes::Value> memory_graph_remove_node_property(MemoryGraph& graph, NodeIndex node, InternedKey key);
// The live node's record for the caller to change, its before-image journalled first.
NodeRecord* memory_graph_node_record_mut(MemoryGraph& graph, NodeIndex node);
// The live edge's record for the caller to change, its before-image journalled first; the peer-count cache
// is emptied, since the caller may change the connection type.
EdgeRecord* memory_graph_edge_weight_mut(MemoryGraph& graph, EdgeIndex edge);

// Journals the edge's record once per statement (nothing for an edge created in it or already imaged).
void edge_record_snapshot(MemoryGraph& graph, EdgeIndex edge);

// Shared by the in-memory graph and the fork, which differ only in where the record and the stores live.
// Writes a column-backed node's title into its type's store, journalling the old title cell first; false
// when the type has no store or the store does not take the value (the caller keeps it in the record).
bool write_column_title(ColumnStoreMap& stores, ChangeRecordList* list, const NodeRecord& record, std::uint32_t row,
                        const datatypes::Value& title);
// Removing a property: from a record's own map, or by setting its column cell to Null (in the store made
// unique). The old value, or none when the node did not hold the key.
std::optional<datatypes::Value> remove_map_property(PropertyMap& map, InternedKey key);
std::optional<datatypes::Value> remove_column_property(ColumnStoreMap& stores, const NodeRecord& record,
                                                       InternedKey key);

}  // namespace tessel::graph::storage
