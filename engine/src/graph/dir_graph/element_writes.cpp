// The storage writes a write statement makes one element at a time, with the record's bookkeeping that each
// one moves: the automatic-id counter, the journalled type index, the id index and the collected connection
// types.
#include <algorithm>
#include <utility>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_indexes.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/embedding_upkeep.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/ontology_state.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/change_record_list.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/statement_capture.hpp"

namespace tessel::graph::dir_graph {

std::optional<std::uint32_t> DirGraph::draw_automatic_id() {
  const std::uint64_t candidate =
      std::max<std::uint64_t>(store.next_node_id, storage::storage_node_count(*store.backend));
  if (candidate >= kLastAutomaticId) return std::nullopt;
  store.next_node_id = static_cast<std::uint32_t>(candidate + 1);
  return static_cast<std::uint32_t>(candidate);
}

void DirGraph::add_to_type_index(std::string_view type, NodeIndex node) {
  const bool type_was_new = !storage::disk::type_indices_contains(*store.type_indices, type);
  // Journalled before the push: undoing a push that did not happen finds nothing to take off.
  if (auto* list = storage::storage_change_records_mut(*store.backend))
    storage::push_type_index_change_record(*list, type, node, type_was_new);
  storage::disk::type_indices_push(*store.type_indices, type, node);
}

void DirGraph::index_node_id(std::string_view type, const datatypes::Value& id, NodeIndex node,
                             DuplicateIdCollector* duplicate_ids) {
  if (!indexes->id_indices.index_new_id(type, id, node)) warn_duplicate_ids(duplicate_ids, type, 1, 0);
}

storage::EdgeIndex DirGraph::add_edge(NodeIndex source, NodeIndex target, storage::EdgeRecord record) {
  const InternedKey connection_type = record.connection_type;
  const storage::EdgeIndex edge = storage::storage_add_edge(*store.backend, source, target, std::move(record));
  note_connection_type(connection_type);
  note_ontology_added_relationship(*this, edge);
  return edge;
}

bool DirGraph::remove_edge(storage::EdgeIndex edge) {
  forget_relationship_embedding(*this, edge);
  // The ends are read before the slot goes: the after-write rules judge what the removal left behind them.
  const auto ends = ontology_deferred_checks(*this) ? storage::storage_edge_endpoints(*store.backend, edge) : std::nullopt;
  std::optional<storage::EdgeRecord> removed = storage::storage_remove_edge(*store.backend, edge);
  if (!removed) return false;
  if (ends) note_ontology_removed_relationship(*this, {removed->connection_type, ends->first, ends->second});
  return true;
}

void DirGraph::restore_statement_capture(storage::StatementCapture capture) {
  storage::restore_statement_capture(std::move(capture), *store.backend);
}

}  // namespace tessel::graph::dir_graph
