#pragma once

#include <optional>

#include "datatypes/value.hpp"
#include "graph/dir_graph/change_records.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/index_key_hash.hpp"
#include "graph/schema/index_keys.hpp"

namespace tessel::graph::dir_graph {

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
