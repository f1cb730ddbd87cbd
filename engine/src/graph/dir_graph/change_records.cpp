#include "graph/dir_graph/change_records.hpp"

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "hashing/flat_hash.hpp"

#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "error/internal_fault.hpp"
#include "graph/dir_graph/index_upkeep.hpp"
#include "graph/storage/change_journal_keeping.hpp"

namespace tessel::graph::dir_graph {

namespace {

// Undoes the records newest first up to the first that cannot be undone, whose fault text it answers.
std::expected<void, std::string> replay(DirGraph& graph, storage::ChangeJournalRollback& rollback,
                                        hashing::FlatHashSet<InternedKey>& id_types) {
  const ChangeRecordList& list = rollback.list();
  const auto stopped_part_way = [](std::string_view why) {
    return "statement rollback stopped part way, so the graph holds part of the failed statement's changes: " +
           std::string(why);
  };
  try {
    for (auto it = list.records.rbegin(); it != list.records.rend(); ++it) {
      if (const auto* added = std::get_if<storage::NodeAdded>(&*it)) id_types.insert(added->node_type);
      if (const auto* removed = std::get_if<storage::NodeRemoved>(&*it)) id_types.insert(removed->record->node_type);
      if (const auto* series = std::get_if<storage::NodeTimeseriesRemoved>(&*it)) {
        // The series goes back under its node, and whatever the statement put there since is dropped; a
        // record without a series was taken from a node that had none.
        if (series->series) {
          DirGraphBuilder::store(graph).timeseries.insert_or_assign(series->node, *series->series);
        } else {
          DirGraphBuilder::store(graph).timeseries.erase(series->node);
        }
        continue;
      }
      const auto storage_kind = rollback.undo(*it);
      if (!storage_kind) return std::unexpected(storage_kind.error());
      if (!*storage_kind) undo_index_entry_change(graph, *it);
    }
  } catch (const error::InternalFault& fault) {
    return std::unexpected(stopped_part_way(fault.message()));
  } catch (const std::bad_alloc&) {
    // An undo step copies the before-image it puts back: with memory refused the rollback cannot go on.
    return std::unexpected(stopped_part_way("out of memory"));
  }
  return {};
}

}  // namespace

std::expected<void, error::EngineError> rollback_change_records(DirGraph& graph) {
  // Taken off while undoing, so that the undo steps journal nothing; put back empty afterwards.
  auto rollback = storage::ChangeJournalRollback::take(graph_backend_for_write(graph));
  if (!rollback) return {};
  // Nodes taken out again leave their ids behind in a loaded id index, and nodes put back are missing from
  // one that dropped their ids when they were deleted: those types rebuild theirs.
  hashing::FlatHashSet<InternedKey> id_types;
  auto replayed = replay(graph, *rollback, id_types);
  rollback->reopen_empty();
  for (const InternedKey type : id_types) {
    if (const auto name = graph_interner(graph).try_resolve(type))
      DirGraphBuilder::indexes(graph).id_indices.invalidate_type(*name);
  }
  if (!replayed) return std::unexpected(error::EngineError::internal(std::move(replayed.error())));
  return {};
}

}  // namespace tessel::graph::dir_graph
