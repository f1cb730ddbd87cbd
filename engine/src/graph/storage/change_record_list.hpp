#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "graph/storage/change_record.hpp"
#include "graph/storage/change_record_journal.hpp"

namespace tessel::graph::storage {

class GraphBackend;
namespace column_store {
class ColumnStore;
}

// The undo journal of one writing statement, held by the in-memory graph while the statement runs.
// Writers append a record before (or as) they change what it describes; rollback undoes the records from
// the last to the first; at commit the list is dropped. Nothing is ever removed from it by a writer.
struct ChangeRecordList {
  ChangeRecordJournal records;
  // Nodes and edges created in the statement or whose before-image is already in the list: a later change
  // to them needs no record of its own.
  hashing::FlatHashSet<NodeIndex> journalled_nodes;
  hashing::FlatHashSet<EdgeIndex> journalled_edges;
  // Slots at or past these were never in use when the statement began, so whatever holds one now was
  // created by the statement and is journalled without an entry in the sets above. kNoIndex (the state of a
  // list nobody set them for) leaves every slot to the sets.
  NodeIndex first_new_node_slot = kNoIndex;
  EdgeIndex first_new_edge_slot = kNoIndex;
  // The layout last recorded for a row pushed into each node type's store, shared by the records of later
  // pushes while the store keeps that layout.
  hashing::FlatHashMap<InternedKey, std::shared_ptr<const column_store::ColumnLayout>> pushed_layouts;
  // The type-index entry last recorded, shared by the records of later nodes of the same type.
  std::shared_ptr<const IndexEntryRef> last_type_entry;

  // Notes that the node is changed by the statement; true when it was not journalled before, so that the
  // caller records its before-image now.
  bool first_change_of_node(NodeIndex node) {
    return node < first_new_node_slot && journalled_nodes.insert(node).second;
  }
  bool first_change_of_edge(EdgeIndex edge) {
    return edge < first_new_edge_slot && journalled_edges.insert(edge).second;
  }
};

// The change-record list of the storage under any recording wrappers, made unique for writing; none when
// the storage holds no list (a disk storage never does). A graph without a list is not copied to learn so.
ChangeRecordList* storage_change_records_mut(GraphBackend& backend);

// A node's column properties as a write is about to change them, in column order (none: the cell was
// empty), and optionally the layout of its type's store.
struct NodeColumnSnapshot {
  std::vector<std::pair<InternedKey, std::optional<datatypes::Value>>> properties;
  std::shared_ptr<const column_store::ColumnLayout> layout;
};

// One layout record (when the snapshot carries a layout), then one cell record per property in order.
void push_node_properties_change_records(NodeColumnSnapshot snapshot, ChangeRecordList& list, InternedKey node_type,
                                         std::uint32_t row);

// The record of an edge added in slot `edge`: the last record grows when it is the run of edges added just
// before it in the slots below, so undoing still removes every edge, newest first.
void push_edge_added_change_record(ChangeRecordList& list, EdgeIndex edge);

// The record of a node appended to an index entry; `new_key` when the index held no live entry for it.
void push_write_change_record(ChangeRecordList& list, IndexEntryRef entry, NodeIndex node, bool new_key);

// The same for the type index of `node_type`; nodes of one type in a row share one entry handle.
void push_type_index_change_record(ChangeRecordList& list, std::string_view node_type, NodeIndex node, bool new_key);

// The record of a row about to be pushed into `store` (none when the push creates the store): its row count
// and its layout, shared with the record before it while the layout has not changed.
void push_row_pushed_change_record(ChangeRecordList& list, InternedKey node_type, const column_store::ColumnStore* store);

// The record of a node leaving an index entry at `position` (its first position in the list before).
void push_removal_change_record(ChangeRecordList& list, IndexEntryRef entry, NodeIndex node, std::uint64_t position);

}  // namespace tessel::graph::storage
