#include "graph/dir_graph/change_records.hpp"

#include <absl/container/flat_hash_set.h>

#include <utility>

#include "graph/dir_graph/index_upkeep.hpp"
#include "graph/storage/change_record_undo.hpp"

namespace tessel::graph::dir_graph {

void rollback_change_records(DirGraph& graph) {
  storage::MemoryGraph* memory = graph.store.backend.memory_graph_for_write();
  if (memory == nullptr || !memory->change_records) return;
  // Taken off while undoing, so that the undo steps journal nothing; put back empty afterwards.
  ChangeRecordList list = *std::exchange(memory->change_records, std::nullopt);
  // Nodes taken out again leave their ids behind in a loaded id index; those types rebuild theirs.
  absl::flat_hash_set<InternedKey> added_types;
  for (auto it = list.records.rbegin(); it != list.records.rend(); ++it) {
    if (const auto* added = std::get_if<storage::NodeAdded>(&*it)) added_types.insert(added->node_type);
    if (!storage::undo_storage_change_record(*memory, *it)) undo_index_entry_change(graph, *it);
  }
  memory->change_records.emplace();
  for (const InternedKey type : added_types) {
    if (const auto name = graph.store.interner.try_resolve(type)) graph.indexes.id_indices.invalidate_type(*name);
  }
}

}  // namespace tessel::graph::dir_graph
