#pragma once

#include <expected>
#include <optional>
#include <string>

#include "graph/storage/change_record_list.hpp"

namespace tessel::graph::storage {

class GraphBackend;
struct MemoryGraph;

// A writing statement's undo journal as the storage keeps it. The in-memory graph holds it while the
// statement runs (a mapped graph's slots are one); a fork is folded into an in-memory graph first, and a
// disk graph keeps none. Each works on the storage made unique for writing, as every writer of the graph
// itself does, so a holder sharing the graph keeps its view.

// Opens the statement's journal, numbering the slots handed out so far as older than the statement: true
// when it did; false, opening nothing, on a storage that keeps no journal or holds one open already.
bool storage_open_change_journal(GraphBackend& backend);
// Drops the open journal, if any: the statement's changes stay.
void storage_close_change_journal(GraphBackend& backend);

// The open journal taken off the storage to be undone, newest record first: while it is off, the undo steps
// journal nothing. Lives no longer than the rollback of the storage it was taken from.
class ChangeJournalRollback {
 public:
  // None when the storage holds no open journal.
  static std::optional<ChangeJournalRollback> take(GraphBackend& backend);

  const ChangeRecordList& list() const noexcept { return list_; }
  // Undoes one record of the storage's own kinds, as `undo_storage_change_record` does (false, changing
  // nothing, for the kinds the graph container undoes).
  std::expected<bool, std::string> undo(const ChangeRecord& record);
  // Puts an empty journal back on the storage, so that what the statement writes until it closes is
  // journalled again.
  void reopen_empty();

 private:
  ChangeJournalRollback(MemoryGraph& graph, ChangeRecordList list) : graph_(&graph), list_(std::move(list)) {}

  MemoryGraph* graph_;
  ChangeRecordList list_;
};

}  // namespace tessel::graph::storage
