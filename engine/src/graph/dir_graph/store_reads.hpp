#pragma once

#include <cstdint>
#include <memory>

#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_store.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}
namespace tessel::graph::storage::disk {
class TypeIndices;
}

namespace tessel::graph::dir_graph {

// The parts of the store that the query operators, the procedures, the checks and the savers read: the
// storage backend, the type index over it, the names, the secondary labels, the id and title aliases, the
// time series and the automatic-id floor. A unit that needs nothing else of the graph includes this header
// and knows the graph as `dir_graph_fwd.hpp` declares it; one that uses what the first two return includes the
// part's own header (`storage/backend.hpp`, `storage/disk/type_index.hpp`).
// The parts are changed through `store_writes.hpp`, `element_writes.hpp` and the container's own writes
// (`add_node_labels`, ...).
//
// Inline, since they run per row (a node scan reads the backend for every candidate, a projection for every
// property it binds): an out-of-line read was measured costing a call on each of them.

namespace store_reads_detail {
// The container is a standard-layout class whose first member is its store (`dir_graph_builder.hpp` asserts
// both), so the two are pointer-interconvertible and the store is reached without the container's definition.
inline const GraphStore& store_of(const DirGraph& graph) noexcept {
  return *static_cast<const GraphStore*>(static_cast<const void*>(std::addressof(graph)));
}
// The same store made writable, for `store_writes.hpp`.
inline GraphStore& store_of(DirGraph& graph) noexcept {
  return *static_cast<GraphStore*>(static_cast<void*>(std::addressof(graph)));
}
}  // namespace store_reads_detail

inline const storage::GraphBackend& graph_backend(const DirGraph& graph) noexcept {
  return *store_reads_detail::store_of(graph).backend;
}
inline const storage::disk::TypeIndices& graph_type_indices(const DirGraph& graph) noexcept {
  return *store_reads_detail::store_of(graph).type_indices;
}
// The names every key of the graph stands for (types, properties, labels, connection types).
inline const storage::StringInterner& graph_interner(const DirGraph& graph) noexcept {
  return store_reads_detail::store_of(graph).interner;
}
// False whenever the map below is empty: a label test reads the map only when this is true.
inline bool graph_has_secondary_labels(const DirGraph& graph) noexcept {
  return store_reads_detail::store_of(graph).has_secondary_labels;
}
// Label -> its secondary members, each list ascending, of live nodes, none empty.
inline const hashing::FlatHashMap<InternedKey, NodeList>& graph_secondary_labels(const DirGraph& graph) noexcept {
  return store_reads_detail::store_of(graph).secondary_labels;
}

// Per type, the property that stands for the node's id / title; null when no type renames it. Read when a
// node becomes a value.
inline const TypeNameMapping* graph_id_field_aliases(const DirGraph& graph) noexcept {
  return store_reads_detail::store_of(graph).id_field_aliases.get();
}
inline const TypeNameMapping* graph_title_field_aliases(const DirGraph& graph) noexcept {
  return store_reads_detail::store_of(graph).title_field_aliases.get();
}
// Node -> its time series, read by the ts_*() functions.
inline const storage::TimeseriesMap& graph_timeseries(const DirGraph& graph) noexcept {
  return store_reads_detail::store_of(graph).timeseries;
}
// One above the highest small numeric node id a batch has seen: the floor of the automatic ids.
inline std::uint32_t graph_automatic_id_floor(const DirGraph& graph) noexcept {
  return store_reads_detail::store_of(graph).next_node_id;
}

}  // namespace tessel::graph::dir_graph
