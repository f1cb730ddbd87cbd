#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/type_metadata.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/node_timeseries.hpp"

namespace tessel::graph::storage::column_store {
class TypeSchema;
}

namespace tessel::graph::dir_graph {

struct TempDirs;

using TypeSchemaRef = std::shared_ptr<storage::column_store::TypeSchema>;
using TypeSchemaMap = storage::disk::TypeNameMap<TypeSchemaRef>;

// The type tables a saved graph carries beside its nodes and edges, handed to the store whole.
struct StoreTypeTables {
  NodeTypeMetadata node_type_metadata;
  ConnectionTypeMetadata connection_type_metadata;
  TypeNameMapping id_field_aliases;
  TypeNameMapping title_field_aliases;
  TypeNameMapping parent_types;
};

// The nodes and edges of a graph: the storage backend, the type index over it, the interned names, the
// per-type schemas and dtypes, the secondary labels, the nodes' time series and where the storage may spill.
//
// Invariants: every shared handle is non-null in a record made by `DirGraph::from_storage` (a shared value is
// changed only after `make_private` gave this record its own copy); `has_secondary_labels` is false whenever
// `secondary_labels` is empty (kept by the label operations and node deletion, which clear it together).
struct GraphStore {
  storage::GraphBackend backend;                                                    // owned
  storage::disk::TypeIndices type_indices;                                          // owned
  storage::StringInterner interner;                                                 // shared (copy on write)
  std::shared_ptr<TypeSchemaMap> type_schemas;                                      // shared
  // One above the highest small numeric node id a batch has seen.
  std::uint32_t next_node_id = 0;                                                   // plain
  hashing::FlatHashSet<storage::InternedKey> connection_types;                       // owned
  std::shared_ptr<NodeTypeMetadata> node_type_metadata;                             // shared
  std::shared_ptr<ConnectionTypeMetadata> connection_type_metadata;                 // shared, persisted
  std::shared_ptr<TypeNameMapping> id_field_aliases;                                // shared
  std::shared_ptr<TypeNameMapping> title_field_aliases;                             // shared
  std::shared_ptr<TypeNameMapping> parent_types;                                    // shared
  bool has_secondary_labels = false;                                                // plain
  hashing::FlatHashMap<storage::InternedKey, NodeList> secondary_labels;             // owned
  // Node slot -> its series; node deletion drops the entry (and journals it for rollback).
  storage::TimeseriesMap timeseries;                                                // owned, persisted
  std::optional<double> auto_vacuum_threshold = 0.3;                                // plain
  std::optional<std::uint64_t> column_memory_budget;                                // plain
  std::optional<std::filesystem::path> spill_dir;                                   // owned
  // Removed by the record that holds the last handle (see ~DirGraph).
  std::shared_ptr<TempDirs> temp_dirs;                                              // shared
};

}  // namespace tessel::graph::dir_graph
