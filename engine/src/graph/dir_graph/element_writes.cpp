// The storage writes a write statement makes one element at a time, with the record's bookkeeping that each
// one moves: the automatic-id counter, the journalled type index, the id index and the collected connection
// types.
#include "graph/dir_graph/element_writes.hpp"

#include <algorithm>
#include <utility>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_indexes.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/embedding_upkeep.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/store_tables.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/change_record_list.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/statement_capture.hpp"

namespace tessel::graph::dir_graph {

std::optional<std::uint32_t> graph_draw_automatic_id(DirGraph& graph) {
  GraphStore& store = DirGraphBuilder::store(graph);
  const std::uint64_t candidate =
      std::max<std::uint64_t>(store.next_node_id, storage::storage_node_count(*store.backend));
  if (candidate >= kLastAutomaticId) return std::nullopt;
  store.next_node_id = static_cast<std::uint32_t>(candidate + 1);
  return static_cast<std::uint32_t>(candidate);
}

void graph_add_to_type_index(DirGraph& graph, std::string_view type, NodeIndex node) {
  GraphStore& store = DirGraphBuilder::store(graph);
  const bool type_was_new = !storage::disk::type_indices_contains(*store.type_indices, type);
  // Journalled before the push: undoing a push that did not happen finds nothing to take off.
  if (auto* list = storage::storage_change_records_mut(*store.backend))
    storage::push_type_index_change_record(*list, type, node, type_was_new);
  storage::disk::type_indices_push(*store.type_indices, type, node);
}

void graph_index_node_id(DirGraph& graph, std::string_view type, const datatypes::Value& id, NodeIndex node,
                         DuplicateIdCollector* duplicate_ids) {
  if (!DirGraphBuilder::indexes(graph).id_indices.index_new_id(type, id, node))
    warn_duplicate_ids(duplicate_ids, type, 1, 0);
}

void graph_note_connection_type(DirGraph& graph, InternedKey connection_type) {
  auto& collected = DirGraphBuilder::store_tables(graph).connection_types;
  if (!collected.empty()) collected.insert(connection_type);
}

storage::EdgeIndex graph_add_edge(DirGraph& graph, NodeIndex source, NodeIndex target, storage::EdgeRecord record) {
  const InternedKey connection_type = record.connection_type;
  const storage::EdgeIndex edge =
      storage::storage_add_edge(*DirGraphBuilder::store(graph).backend, source, target, std::move(record));
  graph_note_connection_type(graph, connection_type);
  note_ontology_added_relationship(graph, edge);
  return edge;
}

bool graph_remove_edge(DirGraph& graph, storage::EdgeIndex edge) {
  storage::GraphBackend& backend = *DirGraphBuilder::store(graph).backend;
  forget_relationship_embedding(graph, edge);
  // The ends are read before the slot goes: the after-write rules judge what the removal left behind them.
  const auto ends = ontology_deferred_checks(graph) ? storage::storage_edge_endpoints(backend, edge) : std::nullopt;
  std::optional<storage::EdgeRecord> removed = storage::storage_remove_edge(backend, edge);
  if (!removed) return false;
  if (ends) note_ontology_removed_relationship(graph, {removed->connection_type, ends->first, ends->second});
  return true;
}

void graph_restore_statement_capture(DirGraph& graph, storage::StatementCapture capture) {
  storage::restore_statement_capture(std::move(capture), *DirGraphBuilder::store(graph).backend);
}

}  // namespace tessel::graph::dir_graph
