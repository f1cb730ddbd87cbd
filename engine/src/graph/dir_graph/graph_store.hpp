#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <memory>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/held_record.hpp"
#include "graph/dir_graph/type_metadata.hpp"
#include "graph/storage/names/type_name_map.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/node_timeseries.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}
namespace tessel::graph::storage::disk {
class TypeIndices;
}
namespace tessel::graph::storage::column_store {
class TypeSchema;
}

namespace tessel::graph::dir_graph {

using TypeSchemaRef = std::shared_ptr<storage::column_store::TypeSchema>;
using TypeSchemaMap = storage::TypeNameMap<TypeSchemaRef>;

// The part of the nodes and edges that the query operators read per row: the storage backend, the type index
// over it, the interned names, the id and title aliases a node's value shows, the secondary labels that label
// tests consult, the nodes' time series that the ts_*() functions read, and the automatic id counter that
// every created node draws from. The rest of the store (`store_tables.hpp`) is read once per statement or
// write.
//
// The backend and the type index are each held on the heap (`HeldRecord`): the container's header then names
// their types without defining them (the two headers bring most of the storage layer), and a per-row read of
// either is one load more than a field of the container. A unit that uses what the read returns includes the
// part's own header.
//
// Invariants: every shared handle is non-null in a record made by `DirGraph::from_storage` (a shared value is
// changed only after `make_private` gave this record its own copy); `has_secondary_labels` is false whenever
// `secondary_labels` is empty (kept by the label operations and node deletion, which clear it together).
struct GraphStore {
  HeldRecord<storage::GraphBackend> backend;                                        // owned
  HeldRecord<storage::disk::TypeIndices> type_indices;                              // owned
  storage::StringInterner interner;                                                 // shared (copy on write)
  // One above the highest small numeric node id a batch has seen.
  std::uint32_t next_node_id = 0;                                                   // plain
  std::shared_ptr<TypeNameMapping> id_field_aliases;                                // shared
  std::shared_ptr<TypeNameMapping> title_field_aliases;                             // shared
  bool has_secondary_labels = false;                                                // plain
  hashing::FlatHashMap<storage::InternedKey, NodeList> secondary_labels;             // owned
  // Node slot -> its series; node deletion drops the entry (and journals it for rollback).
  storage::TimeseriesMap timeseries;                                                // owned, persisted
};

}  // namespace tessel::graph::dir_graph
