/*
 * Appends the records from which a failed statement is undone, and finds the list they go into.
 * Each push function adds to the end of the journal, and since rollback reads it backwards, the
 * order of the calls is the reverse of the order of undoing. Two handles stay in the list between
 * calls, the last layout per node type and the last type-index entry, so that runs of similar
 * writes share one allocation.
 */
#include "graph/storage/change_record_list.hpp"

#include <limits>

#include "graph/storage/backend.hpp"
#include "graph/storage/column_store/column_layout.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/fork_fold.hpp"

namespace tessel::graph::storage {

ChangeRecordList* storage_change_records_mut(GraphBackend& backend) {
  // A fork answers for itself: when it holds no list the result is null and the memory graph is
  // not asked.
  if (const ForkOverlay* fork = backend.fork()) {
    if (!fork->change_records) return nullptr;
    return &*storage_fork_for_write(backend)->change_records;
  }
  const MemoryGraph* shared = backend.memory_graph();
  if (shared == nullptr || !shared->change_records) return nullptr;
  return &*backend.memory_graph_for_write()->change_records;
}

void push_node_properties_change_records(NodeColumnSnapshot snapshot, ChangeRecordList& list, InternedKey node_type,
                                         std::uint32_t row) {
  // The layout goes in ahead of the cells so that rollback reaches it after them: the old values
  // are written back first, then the store returns to the recorded layout.
  if (snapshot.layout) list.records.push_back(ColumnLayoutBefore{node_type, std::move(snapshot.layout)});
  for (auto& [key, value] : snapshot.properties) {
    list.records.push_back(ColumnCellBefore{row, node_type, key, held_cell_value(std::move(value))});
  }
}

void push_edge_added_change_record(ChangeRecordList& list, EdgeIndex edge) {
  if (!list.records.empty()) {
    auto* run = std::get_if<EdgeAdded>(&list.records.back());
    // A run of edge 10 with count 3 covers slots 10 to 12 and grows only for slot 13; any other
    // slot starts a new record. The sum is taken in 64 bits so that it cannot wrap round to a low
    // slot, and a full count starts a new run instead of wrapping to 0.
    if (run != nullptr && run->count < std::numeric_limits<std::uint32_t>::max() &&
        std::uint64_t{run->edge} + run->count == edge) {
      ++run->count;
      return;
    }
  }
  list.records.push_back(EdgeAdded{edge, 1});
}

void push_write_change_record(ChangeRecordList& list, IndexEntryRef entry, NodeIndex node, bool new_key) {
  list.records.push_back(IndexEntryAdded{new_key, node, std::make_shared<const IndexEntryRef>(std::move(entry))});
}

void push_type_index_change_record(ChangeRecordList& list, std::string_view node_type, NodeIndex node, bool new_key) {
  const auto* last = list.last_type_entry ? std::get_if<TypeIndexEntryRef>(&*list.last_type_entry) : nullptr;
  // Only the last type is remembered, so nodes of types A, B, A make three entries, while A, A, B
  // make two.
  if (last == nullptr || last->node_type != node_type)
    list.last_type_entry = std::make_shared<const IndexEntryRef>(TypeIndexEntryRef{std::string(node_type)});
  list.records.push_back(IndexEntryAdded{new_key, node, list.last_type_entry});
}

void push_row_pushed_change_record(ChangeRecordList& list, InternedKey node_type, const column_store::ColumnStore* store) {
  if (store == nullptr) {
    // There is no earlier state to keep: undoing this record erases the whole store.
    list.records.push_back(ColumnRowPushed{true, 0, node_type, nullptr});
    return;
  }
  // The reference points into the map, so a new layout replaces the kept one there, while older
  // records hold on to theirs through their own handles.
  std::shared_ptr<const column_store::ColumnLayout>& layout = list.pushed_layouts[node_type];
  if (!layout || !column_store::column_layout_is_current(*store, *layout))
    layout = std::make_shared<const column_store::ColumnLayout>(column_store::column_layout_of(*store));
  list.records.push_back(ColumnRowPushed{false, static_cast<std::uint32_t>(store->total_rows()), node_type, layout});
}

void push_removal_change_record(ChangeRecordList& list, IndexEntryRef entry, NodeIndex node, std::uint64_t position) {
  list.records.push_back(IndexEntryRemoved{node, position, std::make_shared<const IndexEntryRef>(std::move(entry))});
}

}  // namespace tessel::graph::storage
