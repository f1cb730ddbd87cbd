#include "graph/storage/change_record_undo.hpp"

#include "error/internal_fault.hpp"
#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::storage {
namespace {

using column_store::ColumnStore;

// The type's store made writable; null when the type has none.
ColumnStore* store_of(MemoryGraph& graph, InternedKey node_type) {
  const auto found = graph.column_stores.find(node_type);
  if (found == graph.column_stores.end() || found->second == nullptr) return nullptr;
  return &column_store::make_unique_segment(found->second);
}

void undo(MemoryGraph& graph, const NodeAdded& record) { memory_graph_remove_node(graph, record.node); }

void undo(MemoryGraph& graph, const NodeRecordBefore& record) {
  if (NodeRecord* node = graph.graph.node_mut(record.node)) *node = *record.record;
}

void undo(MemoryGraph& graph, const EdgeAdded& record) { memory_graph_remove_edge(graph, record.edge); }

void undo(MemoryGraph& graph, const EdgeRemoved& record) {
  clear_storage_cache(graph);
  // Later changes are undone first, so the slot the removal freed is the most recently freed one again.
  const EdgeIndex edge = graph.graph.add_edge(record.source, record.target, *record.record);
  graph.slot_mirror.edge_added();
  if (edge != record.edge) {
    error::raise_internal_fault("rollback re-added edge " + std::to_string(record.edge) + " in slot " +
                                std::to_string(edge));
  }
}

void undo(MemoryGraph& graph, const ColumnCellBefore& record) {
  ColumnStore* store = store_of(graph, record.node_type);
  if (store == nullptr) return;
  // An empty cell that holds nothing now needs no write (and must not gain a column).
  if (!record.old_value && !store->row_has_property(record.row, record.key.value)) return;
  store->set_value(record.row, record.key.value, record.old_value.value_or(datatypes::Value::null()));
}

void undo(MemoryGraph& graph, const ColumnLayoutBefore& record) {
  if (ColumnStore* store = store_of(graph, record.node_type)) {
    column_store::column_store_truncate(*store, store->total_rows(), *record.layout);
  }
}

void undo(MemoryGraph& graph, const ColumnRowPushed& record) {
  if (record.store_created) {
    graph.column_stores.erase(record.node_type);
  } else if (ColumnStore* store = store_of(graph, record.node_type)) {
    column_store::column_store_truncate(*store, record.rows_before, record.layout);
  }
}

}  // namespace

bool undo_storage_change_record(MemoryGraph& graph, const ChangeRecord& record) {
  return std::visit(
      [&](const auto& r) {
        using Record = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<Record, IndexEntryAdded> || std::is_same_v<Record, IndexEntryRemoved>) {
          return false;
        } else {
          undo(graph, r);
          return true;
        }
      },
      record);
}

}  // namespace tessel::graph::storage
