/*
 * Changes single nodes and edges of an in-memory graph so that a running statement can be rolled
 * back: the before-image is journalled first, then the value is written. The journal is the
 * graph's optional change-record list; without one nothing is recorded. A column-backed node's
 * values go to the store of its type, which is made unique before it changes so that its other
 * holders keep the old cells, while other nodes are written in their own record.
 */
#include "graph/storage/memory_graph_writes.hpp"

#include <utility>

#include "graph/storage/column_row_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/node_before_image.hpp"

namespace tessel::graph::storage {
namespace {

using datatypes::Value;

ChangeRecordList* list_of(MemoryGraph& graph) { return graph.change_records ? &*graph.change_records : nullptr; }

}  // namespace

void memory_graph_set_node_title(MemoryGraph& graph, NodeIndex node, Value title) {
  NodeRecord* record = graph.graph.node_mut(node);
  if (record == nullptr) return;
  if (const ColumnRow* row = record->column_row()) {
    // A false return leaves `title` intact, since it was passed by const reference, so the steps
    // below can still move it into the record.
    if (write_column_title(graph.column_stores, list_of(graph), *record, row->row, title)) return;
  }
  node_record_snapshot(graph, node);
  graph.graph.node_mut(node)->set_title(std::move(title));
}

void memory_graph_set_node_property(MemoryGraph& graph, NodeIndex node, InternedKey key, Value value) {
  snapshot_node_before_write(graph, node);
  const NodeRecord* record = graph.graph.node(node);
  if (record == nullptr) return;
  // A column-backed node's record stays as it is: only its row's cell changes.
  if (const ColumnRow* row = record->column_row()) {
    if (column_store::ColumnStore* store = column_store_for_write(graph.column_stores, record->node_type))
      store->set_value(row->row, key.value, value);
    return;
  }
  graph.graph.node_mut(node)->property_map()->insert_or_assign(key, std::move(value));
}

std::optional<Value> memory_graph_remove_node_property(MemoryGraph& graph, NodeIndex node, InternedKey key) {
  snapshot_node_before_write(graph, node);
  const NodeRecord* record = graph.graph.node(node);
  if (record == nullptr) return std::nullopt;
  if (record->column_row() != nullptr) return remove_column_property(graph.column_stores, *record, key);
  return remove_map_property(*graph.graph.node_mut(node)->property_map(), key);
}

NodeRecord* memory_graph_node_record_mut(MemoryGraph& graph, NodeIndex node) {
  node_record_snapshot(graph, node);
  return graph.graph.node_mut(node);
}

EdgeRecord* memory_graph_edge_weight_mut(MemoryGraph& graph, EdgeIndex edge) {
  // The cache is emptied when the record is lent, not when it changes, so the caller must finish
  // its change before peer counts are read again: a table built in between would be cached with
  // the old connection type.
  clear_storage_cache(graph);
  edge_record_snapshot(graph, edge);
  return graph.graph.edge_mut(edge);
}

void edge_record_snapshot(MemoryGraph& graph, EdgeIndex edge) {
  if (!graph.change_records) return;
  const EdgeRecord* record = graph.graph.edge(edge);
  if (record == nullptr || !graph.change_records->first_change_of_edge(edge)) return;
  graph.change_records->records.push_back(EdgeRecordBefore{edge, std::make_shared<const EdgeRecord>(*record)});
}

bool write_column_title(ColumnStoreMap& stores, ChangeRecordList* list, const NodeRecord& record, std::uint32_t row,
                        const Value& title) {
  const auto found = stores.find(record.node_type);
  if (found == stores.end() || found->second == nullptr) return false;
  // The old title has to be read before set_title overwrites the cell. The entry stays in the list
  // even when the store then refuses the value.
  if (list != nullptr)
    list->records.push_back(
        ColumnTitleBefore{row, record.node_type, held_cell_value(column_row_title(*found->second, row))});
  return column_store::make_unique_segment(found->second).set_title(row, title);
}

std::optional<Value> remove_map_property(PropertyMap& map, InternedKey key) {
  const auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  Value old = std::move(found->second);
  map.erase(found);
  return old;
}

// The record must be column-backed, as its row is read unchecked. No list is passed, so the caller
// journals before the call.
std::optional<Value> remove_column_property(ColumnStoreMap& stores, const NodeRecord& record, InternedKey key) {
  const auto found = stores.find(record.node_type);
  if (found == stores.end() || found->second == nullptr) return std::nullopt;
  const std::uint32_t row = record.column_row()->row;
  std::optional<Value> old = std::move(column_row_get(*found->second, row, key)).into_owned();
  // A cell that is already Null counts as not held: removing the same key twice gives the value,
  // then none, and the second call makes no store unique.
  if (!old || old->is_null()) return std::nullopt;
  column_store::make_unique_segment(found->second).set_value(row, key.value, Value::null());
  return old;
}

}  // namespace tessel::graph::storage
