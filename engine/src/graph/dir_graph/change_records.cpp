#include "graph/dir_graph/change_records.hpp"

#include <utility>

#include "graph/dir_graph/index_upkeep.hpp"
#include "graph/storage/change_record_undo.hpp"

namespace tessel::graph::dir_graph {

void rollback_change_records(DirGraph& graph) {
  storage::MemoryGraph* memory = graph.backend.memory_graph_for_write();
  if (memory == nullptr || !memory->change_records) return;
  // Taken off while undoing, so that the undo steps journal nothing; put back empty afterwards.
  ChangeRecordList list = *std::exchange(memory->change_records, std::nullopt);
  for (auto it = list.records.rbegin(); it != list.records.rend(); ++it) {
    if (!storage::undo_storage_change_record(*memory, *it)) undo_index_entry_change(graph, *it);
  }
  memory->change_records.emplace();
}

}  // namespace tessel::graph::dir_graph
