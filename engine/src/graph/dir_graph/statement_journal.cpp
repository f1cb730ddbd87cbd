// A writing statement's journal on the in-memory storage: every storage write journals itself into the
// storage's change-record list, and the container's own bookkeeping beside it is saved whole when the
// statement begins (see `StatementImage`).
#include "graph/dir_graph/statement_journal.hpp"

#include <utility>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/change_records.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/store_tables.hpp"
#include "graph/dir_graph/catalog.hpp"
#include "graph/dir_graph/graph_embeddings.hpp"
#include "graph/storage/change_journal_keeping.hpp"

namespace tessel::graph::dir_graph {

// Opens the storage's journal and saves the bookkeeping that roll_back_statement_journal puts
// back. A null result means that no journal was opened and nothing was saved.
std::unique_ptr<StatementImage> begin_statement_journal(DirGraph& graph) {
  GraphStore& store = DirGraphBuilder::store(graph);
  const StoreTables& store_tables = DirGraphBuilder::store_tables(graph);
  const GraphEmbeddings& embeddings = DirGraphBuilder::embeddings(graph);
  const Catalog& catalog = DirGraphBuilder::catalog(graph);
  if (!storage::storage_open_change_journal(*store.backend)) return nullptr;
  auto image = std::make_unique<StatementImage>();
  image->next_node_id = store.next_node_id;
  image->connection_types = store_tables.connection_types;
  image->type_schemas = store_tables.type_schemas;
  image->node_type_metadata = store_tables.node_type_metadata;
  // Copying the shared pointer is enough: the extra holder raises the use count from, say, 1 to 2,
  // so make_private copies the stores before a change and the image keeps the old ones.
  image->embedding_stores = embeddings.stores;
  image->valid_time_registry = catalog.valid_time_registry;
  image->timeseries_configs = catalog.timeseries_configs;
  image->text_indexes = embeddings.text_indexes;
  return image;
}

// On its own this keeps what the statement did, as it closes the journal without restoring
// anything.
void end_statement_journal(DirGraph& graph) {
  storage::storage_close_change_journal(*DirGraphBuilder::store(graph).backend);
}

std::expected<void, error::EngineError> roll_back_statement_journal(DirGraph& graph, StatementImage image) {
  // The records are replayed before the journal is closed. A failure is held until the end, so the
  // journal still closes and the image is still restored before the caller sees the error.
  auto replayed = rollback_change_records(graph);
  end_statement_journal(graph);
  GraphStore& store = DirGraphBuilder::store(graph);
  StoreTables& store_tables = DirGraphBuilder::store_tables(graph);
  GraphEmbeddings& embeddings = DirGraphBuilder::embeddings(graph);
  Catalog& catalog = DirGraphBuilder::catalog(graph);
  // Restoring after the replay lets the saved values win over anything the replay did to these
  // members. If the statement began at 10 and raised the counter to 13, it returns to 10.
  store.next_node_id = image.next_node_id;
  store_tables.connection_types = std::move(image.connection_types);
  store_tables.type_schemas = std::move(image.type_schemas);
  store_tables.node_type_metadata = std::move(image.node_type_metadata);
  embeddings.stores = std::move(image.embedding_stores);
  catalog.valid_time_registry = std::move(image.valid_time_registry);
  catalog.timeseries_configs = std::move(image.timeseries_configs);
  embeddings.text_indexes = std::move(image.text_indexes);
  // Edge caches filled during the statement could describe edges that have just been undone.
  invalidate_edge_caches(graph);
  return replayed;
}

}  // namespace tessel::graph::dir_graph
