#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::storage {
namespace {

const StableGraph& stable_graph(const GraphBackend& backend) { return memory_graph_or_fault(backend).graph; }

}  // namespace

NodeIndices storage_node_indices(const GraphBackend& backend) { return NodeIndices(stable_graph(backend)); }

EdgeReferences storage_edge_references(const GraphBackend& backend) { return EdgeReferences(stable_graph(backend)); }

std::size_t storage_node_count(const GraphBackend& backend) { return stable_graph(backend).node_count(); }

std::size_t storage_edge_count(const GraphBackend& backend) { return stable_graph(backend).edge_count(); }

const EdgeRecord* storage_edge_weight(const GraphBackend& backend, EdgeIndex edge) {
  return stable_graph(backend).edge(edge);
}

std::optional<datatypes::Value> storage_edge_property(const GraphBackend& backend, EdgeIndex edge, InternedKey key) {
  const EdgeRecord* record = storage_edge_weight(backend, edge);
  if (record == nullptr) return std::nullopt;
  const datatypes::Value* value = edge_record_property(*record, key);
  if (value == nullptr) return std::nullopt;
  return *value;
}

std::optional<NodeRecord> storage_materialize_node(const GraphBackend& backend, NodeIndex node) {
  const NodeRecord* record = stable_graph(backend).node(node);
  if (record == nullptr) return std::nullopt;
  return *record;
}

NodeEdges storage_node_edges(const GraphBackend& backend, NodeIndex node, Direction direction) {
  return NodeEdges(stable_graph(backend), node, direction);
}

NodeEdges storage_outgoing_edges(const GraphBackend& backend, NodeIndex node) {
  return storage_node_edges(backend, node, Direction::Outgoing);
}

NodeEdges storage_node_edges_with_type_hint(const GraphBackend& backend, NodeIndex node, Direction direction,
                                            std::optional<InternedKey> /*connection_type*/) {
  return storage_node_edges(backend, node, direction);
}

std::unique_ptr<NodeEdges> storage_node_edges_of_type(const GraphBackend& backend, NodeIndex node, Direction direction,
                                                      std::optional<InternedKey> connection_type) {
  return std::make_unique<NodeEdges>(stable_graph(backend), node, direction, connection_type);
}

EdgesConnecting storage_edges_connecting(const GraphBackend& backend, NodeIndex source, NodeIndex target) {
  return EdgesConnecting(stable_graph(backend), source, target);
}

NeighborsDirected storage_neighbors_directed(const GraphBackend& backend, NodeIndex node, Direction direction) {
  return NeighborsDirected(stable_graph(backend), node, direction);
}

NeighborsUndirected storage_neighbors_undirected(const GraphBackend& backend, NodeIndex node) {
  return NeighborsUndirected(stable_graph(backend), node);
}

std::shared_ptr<column_store::ColumnStore> storage_column_store(const GraphBackend& backend, InternedKey node_type) {
  const ColumnStoreMap& stores = storage_column_stores(backend);
  auto it = stores.find(node_type);
  return it == stores.end() ? nullptr : it->second;
}

const ColumnStoreMap& storage_column_stores(const GraphBackend& backend) {
  return memory_graph_or_fault(backend).column_stores;
}

}  // namespace tessel::graph::storage
