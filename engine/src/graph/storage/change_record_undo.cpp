/*
 * Takes the in-memory graph back by one journal record, either removing what was added or
 * restoring what was there before. The entry point picks an overload by the record's type; those
 * for removed nodes and edges can fail, and the others count as done once they return. Records
 * must come newest first, because each step expects the graph as it stood just after its own
 * change. Steps that need a column store fetch it by node type and do nothing when there is none.
 */
#include "graph/storage/change_record_undo.hpp"

#include <string>

#include "graph/storage/column_store/column_layout.hpp"
#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::storage {
namespace {

using column_store::ColumnStore;
using UndoStep = std::expected<bool, std::string>;

ColumnStore* store_of(MemoryGraph& graph, InternedKey node_type) {
  return column_store_for_write(graph.column_stores, node_type);
}

void undo(MemoryGraph& graph, const NodeAdded& record) { memory_graph_unlink_node(graph, record.node); }

void undo(MemoryGraph& graph, const NodeRecordBefore& record) {
  // A node that cannot be found is passed over without a fault, unlike a wrong slot in the removal
  // steps.
  if (NodeRecord* node = graph.graph.node_mut(record.node)) *node = *record.record;
}

// Later changes are undone first, so the slot a removal freed is the most recently freed one again. Any
// other slot means the journal missed a change: every index and edge that names the recorded slot would
// now name the wrong element, so the replay must stop rather than go on building on it.
UndoStep undo(MemoryGraph& graph, const NodeRemoved& record) {
  const NodeIndex node = graph.graph.add_node(*record.record);
  // The mirror is told before the slot is checked, because the node is in the graph even when it
  // landed in the wrong place.
  graph.slot_mirror.node_added();
  if (node != record.node) return std::unexpected(rollback_slot_fault("node", node, record.node));
  return true;
}

void undo(MemoryGraph& graph, const EdgeAdded& record) {
  // Edge 10 with count 3 is removed as 12, 11, 10, the reverse of the order of adding. Counting
  // from the count down to 1 keeps the unsigned index from passing below zero, and a count of 0
  // removes nothing.
  for (std::uint32_t i = record.count; i > 0; --i) memory_graph_remove_edge(graph, record.edge + (i - 1));
}

void undo(MemoryGraph& graph, const EdgeRecordBefore& record) {
  clear_storage_cache(graph);
  if (EdgeRecord* edge = graph.graph.edge_mut(record.edge)) *edge = *record.record;
}

UndoStep undo(MemoryGraph& graph, const EdgeRemoved& record) {
  clear_storage_cache(graph);
  const EdgeIndex edge = graph.graph.restore_edge(record.edge, record.source, record.target, *record.record,
                                                  record.next_out, record.next_in);
  graph.slot_mirror.edge_added();
  if (edge != record.edge) return std::unexpected(rollback_slot_fault("edge", edge, record.edge));
  return true;
}

void undo(MemoryGraph& graph, const ColumnCellBefore& record) {
  ColumnStore* store = store_of(graph, record.node_type);
  if (store == nullptr) return;
  // An empty cell that holds nothing now needs no write (and must not gain a column).
  if (!record.old_value && !store->row_has_property(record.row, record.key.value)) return;
  // A cell that was empty before the statement and holds 5 now is overwritten with null.
  store->set_value(record.row, record.key.value, record.old_value ? *record.old_value : datatypes::Value::null());
}

void undo(MemoryGraph& graph, const ColumnLayoutBefore& record) {
  if (ColumnStore* store = store_of(graph, record.node_type)) {
    // Passing the store's present row count keeps every row, so this step changes the layout
    // alone.
    column_store::column_store_truncate(*store, store->total_rows(), *record.layout);
  }
}

void undo(MemoryGraph& graph, const ColumnRowPushed& record) {
  if (record.store_created) {
    // The push that made this record also made the store, so the store goes as a whole and not row
    // by row.
    graph.column_stores.erase(record.node_type);
  } else if (ColumnStore* store = store_of(graph, record.node_type)) {
    // A store that had 7 rows before the push is cut back to 7, which drops the pushed row. A
    // record without a layout falls back to an empty one.
    column_store::column_store_truncate(*store, record.rows_before,
                                        record.layout ? *record.layout : column_store::ColumnLayout{});
  }
}

void undo(MemoryGraph& graph, const ColumnTitleBefore& record) {
  if (ColumnStore* store = store_of(graph, record.node_type)) {
    // A title that was missing is written back as null.
    store->set_title(record.row, record.old_title ? *record.old_title : datatypes::Value::null());
  }
}

void undo(MemoryGraph& graph, const ColumnRowAbsent& record) {
  if (ColumnStore* store = store_of(graph, record.node_type)) store->clear_absent(record.row);
}

}  // namespace

std::string rollback_slot_fault(std::string_view kind, std::uint32_t placed, std::uint32_t recorded) {
  const std::string k(kind);
  // Only the exact kind "edge" takes "an"; whatever else is passed takes "a".
  const std::string article = k == "edge" ? "an " : "a ";
  return "statement rollback re-inserted " + article + k + " on slot " + std::to_string(placed) + " instead of " +
         std::to_string(recorded) + "; the rollback stopped there, so the graph holds part of the failed " +
         "statement's changes and its derived indexes for that " + k +
         " may be stale. Please report this with the failing query.";
}

UndoStep undo_storage_change_record(MemoryGraph& graph, const ChangeRecord& record) {
  // The return type is spelled out because std::visit needs the same one from every branch, and
  // these yield a plain bool or a fault.
  return std::visit(
      [&](const auto& r) -> UndoStep {
        using Record = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<Record, IndexEntryAdded> || std::is_same_v<Record, IndexEntryRemoved> ||
                      std::is_same_v<Record, NodeTimeseriesRemoved>) {
          // False tells the caller that the record is still to be undone elsewhere, which differs
          // from a fault. These kinds have no overload here, so a new record kind needs either an
          // overload or a place in this list to compile.
          return false;
        } else if constexpr (std::is_same_v<decltype(undo(graph, r)), UndoStep>) {
          // The branch is chosen from the overload's return type, which decltype reads without
          // calling it, so the undo runs once.
          return undo(graph, r);
        } else {
          undo(graph, r);
          return true;
        }
      },
      record);
}

}  // namespace tessel::graph::storage
