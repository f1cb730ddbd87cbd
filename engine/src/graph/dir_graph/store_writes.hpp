#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>

#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_store.hpp"
#include "graph/dir_graph/store_reads.hpp"

namespace tessel::graph::dir_graph {

// Of the store's tables (`store_tables.hpp`); the backend and the type index are declared with the reads.
struct StoreTypeTables;

// The store written as the loaders, the batch writers and the storage-mode switches write it: its parts made
// writable (the storage backend, the type index over it, the names) and its parts and tables installed whole.
// A unit that needs nothing else of the graph includes this header and knows the graph as `dir_graph_fwd.hpp`
// declares it; one that uses what the first two return includes the part's own header
// (`storage/backend.hpp`, `storage/disk/type_index.hpp`).
//
// Each hands out or replaces the part as it is: the caller keeps the type index, the id indexes, the schemas
// and the caches current for what it changes. The part accesses are inline, as the reads beside them, since
// the batch writers reach the storage once per row.

// The storage made writable.
inline storage::GraphBackend& graph_backend_for_write(DirGraph& graph) noexcept {
  return *store_reads_detail::store_of(graph).backend;
}
// The type index made writable, unjournalled (`graph_add_to_type_index` journals): for writers that refuse a
// journalled storage, and for loaders.
inline storage::disk::TypeIndices& graph_type_indices_for_write(DirGraph& graph) noexcept {
  return *store_reads_detail::store_of(graph).type_indices;
}
// The names made writable, for the loaders that register the names they read.
inline storage::StringInterner& graph_interner_for_write(DirGraph& graph) noexcept {
  return store_reads_detail::store_of(graph).interner;
}
// Registers a name under the key it was saved with; a key that names another name is refused.
inline std::expected<void, storage::InternerCollision> graph_try_intern(DirGraph& graph, storage::InternedKey key,
                                                                        std::string_view name) {
  return store_reads_detail::store_of(graph).interner.try_intern(key, name);
}
// Replaces the names whole (a loader registers into a copy, so that a refusal leaves the names as they were).
inline void graph_install_interner(DirGraph& graph, storage::StringInterner names) {
  store_reads_detail::store_of(graph).interner = std::move(names);
}
// Replaces the nodes' time series whole.
inline void graph_install_timeseries(DirGraph& graph, storage::TimeseriesMap series) {
  store_reads_detail::store_of(graph).timeseries = std::move(series);
}
// The node's series made writable, created empty when it has none.
inline storage::NodeTimeseries& graph_node_timeseries_for_write(DirGraph& graph, std::uint32_t node) {
  return store_reads_detail::store_of(graph).timeseries.try_emplace(node).first->second;
}


// Out of line: each runs once per load or setting.
// An opened storage with the type index over its nodes; the caller rebuilds the schemas and the caches.
void graph_install_storage(DirGraph& graph, storage::GraphBackend backend, storage::disk::TypeIndices type_indices);
void graph_install_type_indices(DirGraph& graph, storage::disk::TypeIndices type_indices);
// The type tables a saved graph carries, replaced whole so that holders of the old ones keep them. A title
// alias that names "id", or the property of the type's id alias, would shadow the id and is dropped.
void graph_install_type_tables(DirGraph& graph, StoreTypeTables tables);
void graph_set_auto_vacuum_threshold(DirGraph& graph, std::optional<double> threshold) noexcept;
// Null: no ceiling. Above it a node batch spills its columns to disk.
void graph_set_column_memory_budget(DirGraph& graph, std::optional<std::uint64_t> budget) noexcept;
// Records the id column and (when `title_explicit`) the title column as the type's id and title aliases,
// leaving the built-in names "id" and "title" unrecorded; a title alias is dropped when the id takes its
// property. Each table is made this record's own before it changes.
void graph_record_identity_aliases(DirGraph& graph, std::string_view type, std::string_view id_field,
                                   std::string_view title_field, bool title_explicit);
// Replaces the secondary labels whole; each list ascending, of live nodes, none empty.
void graph_install_secondary_labels(DirGraph& graph, hashing::FlatHashMap<InternedKey, NodeList> labels);
// The connection types found on the edges, as `collect_connection_types` would collect them.
void graph_install_connection_types(DirGraph& graph, hashing::FlatHashSet<InternedKey> types);

}  // namespace tessel::graph::dir_graph
