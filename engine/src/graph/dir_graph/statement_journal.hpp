#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_store.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/schema/graph_config.hpp"

namespace tessel::error {
class EngineError;
}
namespace tessel::graph::embeddings {
struct EmbeddingStores;
}
namespace tessel::graph::algorithms::text_index {
struct TextIndexes;
}

namespace tessel::graph::dir_graph {

// The container's own bookkeeping that the storage's journal of a statement does not cover, saved when the
// statement begins (`begin_statement_journal`): small parts by value, shared parts by handle, since
// a shared part is copied before it is changed and the saved handle stays its before-image.
struct StatementImage {
  std::uint32_t next_node_id = 0;
  hashing::FlatHashSet<storage::InternedKey> connection_types;
  std::shared_ptr<TypeSchemaMap> type_schemas;
  std::shared_ptr<NodeTypeMetadata> node_type_metadata;
  std::shared_ptr<embeddings::EmbeddingStores> embedding_stores;
  // Changed only by the declaration procedures.
  features::temporal::ValidTimeRegistry valid_time_registry;
  hashing::FlatHashMap<std::string, TimeseriesConfig> timeseries_configs;
  std::shared_ptr<const algorithms::text_index::TextIndexes> text_indexes;
};

// The running statement's journal, for the statement drivers that undo a failed write.
// Starts the storage's journal of a statement and saves what the journal does not cover; null when the
// storage keeps no journal or one is running already (the caller then keeps a copy of the whole graph).
std::unique_ptr<StatementImage> begin_statement_journal(DirGraph& graph);
// Keeps every change and stops journalling.
void end_statement_journal(DirGraph& graph);
// Undoes the journal from its last record to its first, stops journalling and puts the saved bookkeeping
// back. A journal that cannot be undone whole answers the Internal error of `rollback_change_records`.
std::expected<void, error::EngineError> roll_back_statement_journal(DirGraph& graph, StatementImage image);

}  // namespace tessel::graph::dir_graph
