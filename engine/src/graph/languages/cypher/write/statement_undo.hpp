#pragma once

#include <expected>
#include <memory>
#include <optional>

#include "graph/dir_graph/dir_graph.hpp"

// What a writing statement needs to leave no trace when it fails. On the in-memory storage every write
// journals itself into the storage's change-record list, which rollback undoes from the last record to the
// first; the container's own bookkeeping that the journal does not cover (the automatic-id floor, the
// collected connection types, the shared type schemas and node-type metadata, the embedding stores and text
// indexes, the valid-time declarations) is saved by value or by handle, since those handles are copied before
// they are changed. A storage without a journal is copied whole (shared until the first write copies it) and
// put back.
namespace tessel::graph::languages::cypher::write {

class StatementUndo {
 public:
  // Starts the journal (or takes the copy) and empties the last-violation slot.
  explicit StatementUndo(dir_graph::DirGraph& graph);
  StatementUndo(const StatementUndo&) = delete;
  StatementUndo& operator=(const StatementUndo&) = delete;
  // A statement neither committed nor rolled back is rolled back; a fault of that rollback has no caller
  // left to hear it.
  ~StatementUndo();

  // Keeps every change and stops journalling.
  void commit();
  // Puts the graph back as it was when the statement began, keeping the last violation (why it failed). A
  // journal that cannot be undone whole answers an Internal error: the graph then holds part of the
  // statement's changes, which the caller must report in place of the statement's own failure.
  std::expected<void, error::EngineError> rollback();

 private:
  dir_graph::DirGraph& graph_;
  bool journalled_ = false;
  bool settled_ = false;
  std::optional<dir_graph::DirGraph> copy_;
  std::uint32_t next_node_id_ = 0;
  absl::flat_hash_set<storage::InternedKey> connection_types_;
  std::shared_ptr<dir_graph::TypeSchemaMap> type_schemas_;
  std::shared_ptr<dir_graph::NodeTypeMetadata> node_type_metadata_;
  std::shared_ptr<::tessel::graph::embeddings::EmbeddingStores> embedding_stores_;
  // Small, and changed only by the declaration procedures: kept by value.
  features::temporal::ValidTimeRegistry valid_time_registry_;
  absl::flat_hash_map<std::string, dir_graph::TimeseriesConfig> timeseries_configs_;
  std::shared_ptr<const ::tessel::graph::algorithms::text_index::TextIndexes> text_indexes_;
};

}  // namespace tessel::graph::languages::cypher::write
