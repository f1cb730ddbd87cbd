#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include "graph/dir_graph/graph_store.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/schema/graph_config.hpp"

namespace tessel::graph::embeddings {
struct EmbeddingStores;
}
namespace tessel::graph::algorithms::text_index {
struct TextIndexes;
}

namespace tessel::graph::dir_graph {

// The container's own bookkeeping that the storage's journal of a statement does not cover, saved when the
// statement begins (`DirGraph::begin_statement_journal`): small parts by value, shared parts by handle, since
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

}  // namespace tessel::graph::dir_graph
