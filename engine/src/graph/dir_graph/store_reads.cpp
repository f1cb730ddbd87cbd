/*
 * Reaches the store through `DirGraphBuilder` and returns its parts by reference, apart from the
 * label flag. The backend and the type index are dereferenced unchecked, so the store must hold
 * both before either is read.
 */
#include "graph/dir_graph/store_reads.hpp"

#include "graph/dir_graph/dir_graph_builder.hpp"

namespace tessel::graph::dir_graph {

const storage::GraphBackend& graph_backend(const DirGraph& graph) noexcept {
  return *DirGraphBuilder::store(graph).backend;
}

const storage::disk::TypeIndices& graph_type_indices(const DirGraph& graph) noexcept {
  return *DirGraphBuilder::store(graph).type_indices;
}

bool graph_has_secondary_labels(const DirGraph& graph) noexcept {
  return DirGraphBuilder::store(graph).has_secondary_labels;
}

const hashing::FlatHashMap<InternedKey, NodeList>& graph_secondary_labels(const DirGraph& graph) noexcept {
  return DirGraphBuilder::store(graph).secondary_labels;
}

}  // namespace tessel::graph::dir_graph
