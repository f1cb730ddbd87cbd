#pragma once

#include <memory>
#include <optional>

#include "datatypes/value.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/column_store_ref.hpp"

namespace tessel::graph::storage {

// Removals and changes of nodes and edges through the backend. Each makes a shared in-memory graph unique
// first (a fork writes its overlay instead), empties the caches the change makes stale, journals into the
// statement's change-record list, and on a recording wrapper appends its capture events before handing the
// change to the wrapped storage. On a fork, an edge or node removal ends with the fold-back test. None of
// them fails: a node or edge that is not live gives none, and a value offered for it is dropped.

std::optional<EdgeRecord> storage_remove_edge(GraphBackend& backend, EdgeIndex edge);
// The node's edges go with it.
std::optional<NodeRecord> storage_remove_node(GraphBackend& backend, NodeIndex node);
void storage_set_node_title(GraphBackend& backend, NodeIndex node, datatypes::Value title);
void storage_set_node_property(GraphBackend& backend, NodeIndex node, InternedKey key, datatypes::Value value);
std::optional<datatypes::Value> storage_remove_node_property(GraphBackend& backend, NodeIndex node, InternedKey key);
// Records for the caller to change in place; everything a change needs beforehand (copy on write, cache
// emptying, before-images, capture) has happened when they are handed out. Null when not live.
NodeRecord* storage_node_record_mut(GraphBackend& backend, NodeIndex node);
EdgeRecord* storage_edge_weight_mut(GraphBackend& backend, EdgeIndex edge);

// The backend's map of column stores by node type. None of the three journals anything.
// The entry for the caller to replace or make unique; null when the type has no store. The caller may change
// any cell, so a disk graph counts the whole type as changed for its persisted indexes.
std::shared_ptr<column_store::ColumnStore>* storage_column_store_mut(GraphBackend& backend, InternedKey node_type);
// The same entry for a caller that moves the store's cells elsewhere (a spill to a file) without changing any:
// nothing is counted as changed.
std::shared_ptr<column_store::ColumnStore>* storage_column_store_to_move(GraphBackend& backend, InternedKey node_type);
// A store already registered under the key is replaced and released.
void storage_register_column_store(GraphBackend& backend, InternedKey node_type,
                                   std::shared_ptr<column_store::ColumnStore> store);
std::shared_ptr<column_store::ColumnStore> storage_remove_column_store(GraphBackend& backend, InternedKey node_type);

}  // namespace tessel::graph::storage
