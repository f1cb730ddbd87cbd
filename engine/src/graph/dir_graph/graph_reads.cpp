#include "graph/dir_graph/graph_reads.hpp"

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"

namespace tessel::graph::dir_graph {

storage::NodeIndices graph_node_indices(const DirGraph& graph) {
  return storage::storage_node_indices(graph.store.backend);
}

storage::EdgeReferences graph_edge_references(const DirGraph& graph) {
  return storage::storage_edge_references(graph.store.backend);
}

std::optional<storage::NodeProperties> graph_node_view(const DirGraph& graph, storage::NodeIndex node) {
  return storage::storage_node_view(graph.store.backend, node);
}

std::optional<datatypes::Value> graph_node_id(const DirGraph& graph, storage::NodeIndex node) {
  return storage::storage_node_id(graph.store.backend, node);
}

std::optional<datatypes::Value> graph_node_title(const DirGraph& graph, storage::NodeIndex node) {
  return storage::storage_node_title(graph.store.backend, node);
}

std::optional<datatypes::Value> graph_node_property(const DirGraph& graph, storage::NodeIndex node,
                                                    storage::InternedKey key) {
  return storage::storage_node_property(graph.store.backend, node, key);
}

std::string_view graph_key_name(const DirGraph& graph, storage::InternedKey key) {
  return graph.store.interner.resolve(key);
}

std::optional<std::string_view> graph_find_key_name(const DirGraph& graph, storage::InternedKey key) {
  return graph.store.interner.try_resolve(key);
}

std::vector<std::pair<std::string, datatypes::Value>> graph_named_properties(const DirGraph& graph,
                                                                             const storage::NodeProperties& view) {
  return storage::node_properties_named(view, graph.store.interner);
}

void for_each_type_index_node(const DirGraph& graph, std::string_view node_type,
                              absl::FunctionRef<void(storage::NodeIndex)> visit) {
  for_each_node_of_type(graph, node_type, visit);
}

storage::InternedKey graph_intern_key(DirGraph& graph, std::string_view name) {
  return graph.store.interner.intern(name);
}

void graph_set_node_property(DirGraph& graph, storage::NodeIndex node, storage::InternedKey key,
                             datatypes::Value value) {
  storage::storage_set_node_property(graph.store.backend, node, key, std::move(value));
}

storage::EdgeRecord* graph_edge_record_mut(DirGraph& graph, storage::EdgeIndex edge) {
  return storage::storage_edge_weight_mut(graph.store.backend, edge);
}

}  // namespace tessel::graph::dir_graph
