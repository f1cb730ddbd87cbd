#include "graph/languages/cypher/write/statement_undo.hpp"

#include "graph/dir_graph/change_records.hpp"
#include "graph/mutation/ontology_write_guard.hpp"
#include "graph/storage/memory_graph.hpp"

namespace tessel::graph::languages::cypher::write {

StatementUndo::StatementUndo(dir_graph::DirGraph& graph) : graph_(graph) {
  graph.session.constraint_violations.reset();
  storage::MemoryGraph* memory = graph.store.backend.memory_graph_for_write();
  if (memory != nullptr && !memory->change_records) {
    storage::ChangeRecordList& list = memory->change_records.emplace();
    list.first_new_node_slot = static_cast<storage::NodeIndex>(memory->graph.node_slot_count());
    list.first_new_edge_slot = static_cast<storage::EdgeIndex>(memory->graph.edge_slot_count());
    journalled_ = true;
    next_node_id_ = graph.store.next_node_id;
    connection_types_ = graph.store.connection_types;
    type_schemas_ = graph.store.type_schemas;
    node_type_metadata_ = graph.store.node_type_metadata;
    embedding_stores_ = graph.embeddings.stores;
    valid_time_registry_ = graph.catalog.valid_time_registry;
    timeseries_configs_ = graph.catalog.timeseries_configs;
    text_indexes_ = graph.embeddings.text_indexes;
  } else {
    copy_.emplace(graph);
  }
}

StatementUndo::~StatementUndo() {
  if (!settled_) (void)rollback();
}

void StatementUndo::commit() {
  settled_ = true;
  embedding_stores_.reset();
  text_indexes_.reset();
  if (!journalled_) return;
  if (storage::MemoryGraph* memory = graph_.store.backend.memory_graph_for_write()) memory->change_records.reset();
}

std::expected<void, error::EngineError> StatementUndo::rollback() {
  settled_ = true;
  if (!journalled_) {
    mutation::restore_graph(graph_, std::move(*copy_));
    return {};
  }
  auto replayed = dir_graph::rollback_change_records(graph_);
  if (storage::MemoryGraph* memory = graph_.store.backend.memory_graph_for_write()) memory->change_records.reset();
  graph_.store.next_node_id = next_node_id_;
  graph_.store.connection_types = std::move(connection_types_);
  graph_.store.type_schemas = std::move(type_schemas_);
  graph_.store.node_type_metadata = std::move(node_type_metadata_);
  graph_.embeddings.stores = std::move(embedding_stores_);
  graph_.catalog.valid_time_registry = std::move(valid_time_registry_);
  graph_.catalog.timeseries_configs = std::move(timeseries_configs_);
  graph_.embeddings.text_indexes = std::move(text_indexes_);
  graph_.invalidate_edge_caches();
  return replayed;
}

}  // namespace tessel::graph::languages::cypher::write
