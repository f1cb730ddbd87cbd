#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "graph/dir_graph/graph_store.hpp"
#include "graph/dir_graph/type_metadata.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::dir_graph {

struct TempDirs;

// The type tables a saved graph carries beside its nodes and edges, handed to the store whole.
struct StoreTypeTables {
  NodeTypeMetadata node_type_metadata;
  ConnectionTypeMetadata connection_type_metadata;
  TypeNameMapping id_field_aliases;
  TypeNameMapping title_field_aliases;
  TypeNameMapping parent_types;
};

// The store's tables that no operator reads per row: the per-type schemas and dtypes, the connection types,
// the parent types, the settings of vacuuming and spilling, and the temporary directories the graph owns. The
// container holds them on the heap (`HeldRecord`); their reads are out of line and run once per statement,
// write or load.
//
// Invariants: every shared handle is non-null in a record made by `DirGraph::from_storage` (a shared value is
// changed only after `make_private` gave this record its own copy).
struct StoreTables {
  std::shared_ptr<TypeSchemaMap> type_schemas;                                      // shared
  hashing::FlatHashSet<storage::InternedKey> connection_types;                       // owned
  std::shared_ptr<NodeTypeMetadata> node_type_metadata;                             // shared
  std::shared_ptr<ConnectionTypeMetadata> connection_type_metadata;                 // shared, persisted
  std::shared_ptr<TypeNameMapping> parent_types;                                    // shared
  std::optional<double> auto_vacuum_threshold = 0.3;                                // plain
  std::optional<std::uint64_t> column_memory_budget;                                // plain
  std::optional<std::filesystem::path> spill_dir;                                   // owned
  // Removed by the record that holds the last handle (see ~DirGraph).
  std::shared_ptr<TempDirs> temp_dirs;                                              // shared
};

}  // namespace tessel::graph::dir_graph
