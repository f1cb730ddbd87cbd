/*
 * Opens, drops and takes off the undo journal that an in-memory graph holds while a statement
 * runs. Whether `change_records` is set is the whole state: set means a journal is open.
 */
#include "graph/storage/change_journal_keeping.hpp"

#include <utility>

#include "graph/storage/backend.hpp"
#include "graph/storage/change_record_undo.hpp"
#include "graph/storage/memory_graph.hpp"

namespace tessel::graph::storage {

bool storage_open_change_journal(GraphBackend& backend) {
  MemoryGraph* memory = backend.memory_graph_for_write();
  if (memory == nullptr || memory->change_records) return false;
  ChangeRecordList& list = memory->change_records.emplace();
  // Slots are numbered from 0, so with 10 node slots handed out the first new one is 10, and any
  // lower index predates the statement.
  list.first_new_node_slot = static_cast<NodeIndex>(memory->graph.node_slot_count());
  list.first_new_edge_slot = static_cast<EdgeIndex>(memory->graph.edge_slot_count());
  return true;
}

void storage_close_change_journal(GraphBackend& backend) {
  if (MemoryGraph* memory = backend.memory_graph_for_write()) memory->change_records.reset();
}

std::optional<ChangeJournalRollback> ChangeJournalRollback::take(GraphBackend& backend) {
  MemoryGraph* memory = backend.memory_graph_for_write();
  if (memory == nullptr || !memory->change_records) return std::nullopt;
  // The exchange leaves the graph without a journal before any undo step runs, so the steps cannot
  // add records to the list being undone.
  return ChangeJournalRollback(*memory, *std::exchange(memory->change_records, std::nullopt));
}

std::expected<bool, std::string> ChangeJournalRollback::undo(const ChangeRecord& record) {
  return undo_storage_change_record(*graph_, record);
}

// Call this only after the last undo, or the remaining steps would be journalled as new changes.
void ChangeJournalRollback::reopen_empty() { graph_->change_records.emplace(); }

}  // namespace tessel::graph::storage
