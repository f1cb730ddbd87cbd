#pragma once

#include "hashing/flat_hash.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/graph_cache_values.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/schema/graph_config.hpp"
#include "graph/dir_graph/locked_cache.hpp"

namespace tessel::graph::dir_graph {

// The alias-key cache with the identities and sizes of the two alias maps it was built from.
struct AliasKeysEntry {
  std::shared_ptr<const AliasKeySet> keys;
  const void* id_aliases = nullptr;
  std::size_t id_alias_count = 0;
  const void* title_aliases = nullptr;
  std::size_t title_alias_count = 0;
};

// Planner statistics of one (node type, property): distinct values, node count, and the generation seen.
struct PropertyStat {
  std::uint64_t distinct = 0;
  std::uint64_t node_count = 0;
  std::uint64_t generation = 0;
};

// Shared between a record and its copies, so what one copy computes the others see.
struct PropertyStats {
  std::shared_mutex mutex;
  std::map<std::pair<std::string, std::string>, PropertyStat> entries;
};

// Values derived from the graph and filled by its readers. Each cache has its own lock, so readers on several
// threads may fill them through a const record; a copy of the record starts with them empty (LockedCache),
// while the statistics, keyed by the generation they were taken at, are shared with the copies.
struct GraphCaches {
  LockedCache<std::shared_ptr<const EdgeTypeCounts>> edge_type_counts_cache;        // cache
  LockedCache<std::vector<ConnectivityTriple>> type_connectivity_cache;             // cache
  LockedCache<AliasKeysEntry> alias_property_keys_cache;                            // cache
  std::shared_ptr<PropertyStats> property_stats;                                    // shared
  // Endpoint indexes of the valid-time declarations, stamped with the write generation they were built at.
  mutable features::temporal::TemporalCaches temporal;                               // cache
};

}  // namespace tessel::graph::dir_graph
