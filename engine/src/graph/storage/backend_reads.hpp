#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "datatypes/value.hpp"
#include "graph/storage/backend_iterators.hpp"
#include "graph/storage/column_store_map.hpp"

namespace tessel::graph::storage {

class GraphBackend;

// Enumeration and lookups through the backend. Lookups never fail: an index past the end, a vacant slot or a
// removed node or edge gives none, and enumerations skip it.

NodeIndices storage_node_indices(const GraphBackend& backend);
inline std::optional<NodeIndex> storage_node_indices_next(NodeIndices& indices) noexcept { return indices.next(); }
EdgeReferences storage_edge_references(const GraphBackend& backend);

std::size_t storage_node_count(const GraphBackend& backend);
std::size_t storage_edge_count(const GraphBackend& backend);

// The live node's record (borrowed while the backend is held for reading), or null.
const NodeRecord* storage_node_record(const GraphBackend& backend, NodeIndex node);
// The live node's type, or none; a disk graph answers from its slots where no record is made.
std::optional<InternedKey> storage_node_type(const GraphBackend& backend, NodeIndex node);
// Whether the node is live; a disk graph answers from its slots, making no record.
bool storage_node_live(const GraphBackend& backend, NodeIndex node);
const EdgeRecord* storage_edge_weight(const GraphBackend& backend, EdgeIndex edge);

// storage_node_record for passes over many nodes: the storage under the backend's wrappers is found once, when
// the lookup is made, instead of once per node. Answers exactly as storage_node_record while the backend is
// held for reading; a write to the backend may replace its storage, so a lookup never outlives the read.
class NodeRecordLookup {
 public:
  explicit NodeRecordLookup(const GraphBackend& backend);

  const NodeRecord* operator()(NodeIndex node) const noexcept {
    return graph_ != nullptr ? graph_->node(node) : fork_node(node);
  }

 private:
  // The record on a fork or a disk graph.
  const NodeRecord* fork_node(NodeIndex node) const noexcept;

  // Exactly one is set: the fork's overlay, the disk graph, or the in-memory graph.
  const ForkOverlay* fork_ = nullptr;
  const DiskGraph* disk_ = nullptr;
  const MemorySlots* graph_ = nullptr;
};
// The live edge's (source, target).
std::optional<std::pair<NodeIndex, NodeIndex>> storage_edge_endpoints(const GraphBackend& backend, EdgeIndex edge);
// The value of the first entry under `key` that is not Null.
std::optional<datatypes::Value> storage_edge_property(const GraphBackend& backend, EdgeIndex edge, InternedKey key);

// A node's edges and neighbours. A node that is not live has none.
NodeEdges storage_node_edges(const GraphBackend& backend, NodeIndex node, Direction direction);
NodeEdges storage_outgoing_edges(const GraphBackend& backend, NodeIndex node);
// Only a backend that can select edges by type cheaply applies the hint (the disk graph); an in-memory graph
// yields every edge of the direction, so callers test each edge's type themselves.
NodeEdges storage_node_edges_with_type_hint(const GraphBackend& backend, NodeIndex node, Direction direction,
                                            std::optional<InternedKey> connection_type);
// As `storage_node_edges_with_type_hint` for a walk that reads each edge's type and ends alone: on a disk graph
// the references have no record and none is made.
NodeEdges storage_node_edge_ends(const GraphBackend& backend, NodeIndex node, Direction direction,
                                 std::optional<InternedKey> connection_type);
// Applies the type filter on every variant. Held by value, a walk kept in one function reads the reader's
// fields from that function's frame at each step.
NodeEdges storage_node_edges_typed(const GraphBackend& backend, NodeIndex node, Direction direction,
                                   std::optional<InternedKey> connection_type);
// The same walk on the heap, for a caller that keeps walks in a container or hands them on.
std::unique_ptr<NodeEdges> storage_node_edges_of_type(const GraphBackend& backend, NodeIndex node, Direction direction,
                                                      std::optional<InternedKey> connection_type);
EdgesConnecting storage_edges_connecting(const GraphBackend& backend, NodeIndex source, NodeIndex target);
// The last edge of `connection_type` from `source` to `target` in the source's outgoing order, or none. The
// target's incoming edges are walked beside the source's outgoing ones, and when they end first without an edge
// of the type from the source there is none: a row into a node of few edges costs few steps however many edges
// its source has (a file's DEFINES, a function's CALLS).
std::optional<EdgeIndex> storage_last_edge_connecting(const GraphBackend& backend, NodeIndex source, NodeIndex target,
                                                      InternedKey connection_type);
NeighborsDirected storage_neighbors_directed(const GraphBackend& backend, NodeIndex node, Direction direction);
NeighborsUndirected storage_neighbors_undirected(const GraphBackend& backend, NodeIndex node);

// The column store registered for a node type, or null.
std::shared_ptr<column_store::ColumnStore> storage_column_store(const GraphBackend& backend, InternedKey node_type);
const ColumnStoreMap& storage_column_stores(const GraphBackend& backend);

}  // namespace tessel::graph::storage
