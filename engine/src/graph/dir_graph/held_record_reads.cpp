// The container's reads and small writes of the records it holds on the heap (the indexes, the embedding
// stores and the caches): out of line, so that the container's header does not need their definitions.
#include "graph/dir_graph/dir_graph.hpp"

#include "graph/dir_graph/graph_caches.hpp"
#include "graph/dir_graph/graph_embeddings.hpp"
#include "graph/dir_graph/graph_indexes.hpp"

namespace tessel::graph::dir_graph {

// ---- caches ----
bool DirGraph::has_edge_type_counts() const { return caches->edge_type_counts_cache.filled(); }
std::optional<std::vector<ConnectivityTriple>> DirGraph::type_connectivity() const {
  return caches->type_connectivity_cache.get();
}
void DirGraph::set_type_connectivity(std::optional<std::vector<ConnectivityTriple>> triples) const {
  caches->type_connectivity_cache.set(std::move(triples));
}
bool DirGraph::has_type_connectivity() const { return caches->type_connectivity_cache.filled(); }
void DirGraph::invalidate_alias_property_keys() const { caches->alias_property_keys_cache.clear(); }
// The valid-time caches are filled by readers behind their own lock; the record holds them mutable.
features::temporal::TemporalCaches& DirGraph::temporal_caches() const noexcept { return caches->temporal; }

// ---- embedding stores ----
const graph::embeddings::EmbeddingStores* DirGraph::embedding_stores() const noexcept {
  return embeddings->stores.get();
}
const algorithms::text_index::TextIndexes* DirGraph::text_indexes() const noexcept {
  return embeddings->text_indexes.get();
}
embeddings::EmbedderHolder* DirGraph::embedder() const noexcept { return embeddings->embedder.get(); }
bool DirGraph::has_embedding_stores() const { return embeddings->has_stores(); }

// ---- built indexes ----
const IdIndices& DirGraph::id_indices() const noexcept { return indexes->id_indices; }
IdIndices& DirGraph::id_indices_for_write() noexcept { return indexes->id_indices; }
const hashing::FlatHashMap<PropertyIndexKey, LayeredIndex>& DirGraph::property_indices() const noexcept {
  return indexes->property_indices;
}
const hashing::FlatHashMap<CompositeIndexKey, CompositeIndex>& DirGraph::composite_indices() const noexcept {
  return indexes->composite_indices;
}
const hashing::FlatHashMap<PropertyIndexKey, RangeIndex>& DirGraph::range_indices() const noexcept {
  return indexes->range_indices;
}
const hashing::FlatHashMap<CompositeIndexKey, UniqueValueIndex>& DirGraph::unique_indices() const noexcept {
  return indexes->unique_indices;
}
const DirGraph::PersistedEqualityIndexes& DirGraph::persisted_equality() const noexcept {
  return indexes->persisted_equality;
}
bool DirGraph::index_builds_deferred() const noexcept { return indexes->defer_index_builds; }
const storage::disk::GlobalIndexCache& DirGraph::persisted_global() const noexcept {
  return indexes->persisted_global;
}
void DirGraph::mark_persisted_indexes_fresh(std::uint64_t index_changes) {
  indexes->persisted_since = index_changes;
  indexes->persisted_global.renew_indexed(index_changes);
}

}  // namespace tessel::graph::dir_graph
