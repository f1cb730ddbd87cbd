#pragma once

#include <optional>
#include <string_view>

#include "datatypes/value.hpp"
#include "graph/dir_graph/change_records.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/index_key_hash.hpp"
#include "graph/schema/index_keys.hpp"

namespace tessel::graph::dir_graph {

// The upkeep of the equality, range and composite indexes (and the text indexes' staleness) as node
// properties are written. Every change records for statement rollback before it touches an index.

// Adds a node just created to every index of its type, from the values it stores.
void index_new_node(DirGraph& graph, std::string_view type, NodeIndex node);
// Moves the node from its old to its current value in each index reached by the property or its alias, the
// composite indexes over it included; a title write also moves the `name` entry of a node storing no name.
void reindex_node_property(DirGraph& graph, std::string_view type, NodeIndex node, std::string_view property,
                           const std::optional<datatypes::Value>& old_value, const datatypes::Value& new_value);
// Takes the node out of each index reached by the removed property or its alias, and re-keys its composites.
void remove_node_property_from_indexes(DirGraph& graph, std::string_view type, NodeIndex node,
                                       std::string_view property, const datatypes::Value& old_value);
// Takes the node out of the equality and the range index of one key under the value it had.
void remove_from_property_indexes(DirGraph& graph, const PropertyIndexKey& key, const datatypes::Value& old_value,
                                  NodeIndex node);
// Re-keys the node in every composite index of its type over the property (through its aliases).
void update_node_in_composite_indexes(DirGraph& graph, std::string_view type, NodeIndex node,
                                      std::string_view property);

// Old-value removal, then new-value insertion, in the equality and the range index of one key (composite
// indexes are not touched). Each step records for statement rollback before it changes the index.
void property_indexes_update_value(DirGraph& graph, const PropertyIndexKey& key,
                                   const std::optional<datatypes::Value>& old_value,
                                   const datatypes::Value& new_value, NodeIndex node);

// Append an index-entry-added record for the value of one index, when the storage keeps a change list and
// the index exists. The record says whether the index held no live entry for the value before.
void record_equality_index_entry(DirGraph& graph, const PropertyIndexKey& key, const datatypes::Value& value,
                                 NodeIndex node);
void record_range_index_entry(DirGraph& graph, const PropertyIndexKey& key, const datatypes::Value& value,
                              NodeIndex node);
void record_composite_index_entry(DirGraph& graph, const CompositeIndexKey& key, const ValueList& values,
                                  NodeIndex node);

// Undoes one index-entry record (kinds 6 and 7) on the container's indexes, label lists and type index;
// other records are left to the storage.
void undo_index_entry_change(DirGraph& graph, const ChangeRecord& record);

}  // namespace tessel::graph::dir_graph
