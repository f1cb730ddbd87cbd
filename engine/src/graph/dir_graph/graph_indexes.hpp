#pragma once

#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/id_indices.hpp"
#include "graph/dir_graph/index_key_hash.hpp"
#include "graph/schema/index_keys.hpp"
#include "graph/dir_graph/index_layer.hpp"
#include "graph/dir_graph/range_index_layer.hpp"
#include "graph/storage/scan/global_index_cache.hpp"

namespace tessel::graph::dir_graph {

// The built indexes of a graph. The keys they are built for are declarations and live in the catalog; an
// index exists for a declared key unless `defer_index_builds` holds the builds back (the next `graph_mut`
// runs them). The layered indexes share their older layers with copies of the record; `make_mut` folds the
// uniquely owned tail of each before a write.
struct GraphIndexes {
  PropertyIndexTable property_indices;                                              // owned, layered
  CompositeIndexTable composite_indices;                                            // owned, layered
  RangeIndexTable range_indices;                                                    // owned, layered
  UniqueIndexTable unique_indices;                                                  // owned
  IdIndices id_indices;                                                             // owned
  // Declared equality indexes of a disk graph served from their persisted bundles in place of a built map
  // (persisted_equality.hpp); a key is in this map or in `property_indices`, never in both.
  PersistedEqualityIndexes persisted_equality;                                      // shared
  // The disk graph's count of index-relevant changes when those bundles were written or taken (open, save).
  std::uint64_t persisted_since = 0;                                                // plain
  // The global property indexes of a disk graph (persisted_global.hpp), filled by lookups.
  storage::disk::GlobalIndexCache persisted_global;                                 // cache
  bool defer_index_builds = false;                                                  // plain
};

}  // namespace tessel::graph::dir_graph
