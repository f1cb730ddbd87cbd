/*
 * Reads of nodes, edges, chains and column stores are resolved per call: a fork answers through
 * its overlay, a disk graph through its topology and records, and anything else from memory slots.
 * Walks over a node's edges share one helper that makes the same choice. Record pointers, map
 * references and cursors lead into the backend's storage, so the backend has to stay in place
 * while they are used. A missing node or edge is reported as null or none.
 */
#include "graph/storage/backend_reads.hpp"

#include "graph/storage/backend.hpp"
#include "graph/storage/record_read_guard.hpp"

#include "graph/storage/disk_graph.hpp"
#include "graph/storage/fork_overlay.hpp"

namespace tessel::graph::storage {
namespace {

// Faults when the backend has no memory graph, so callers rule out a fork and a disk graph first.
// Mapped graphs are served here too.
const StableGraph& stable_graph(const GraphBackend& backend) { return memory_graph_or_fault(backend).graph; }

// A node's chain on whichever storage holds it.
ChainEdges chain_of(const GraphBackend& backend, NodeIndex node, Direction direction,
                    std::optional<InternedKey> connection_type = std::nullopt) {
  if (const ForkOverlay* fork = backend.fork()) return ChainEdges(*fork, node, direction, connection_type);
  if (const DiskGraph* disk = backend.disk()) return ChainEdges(*disk, node, direction, connection_type);
  return ChainEdges(stable_graph(backend), node, direction, connection_type);
}

}  // namespace

NodeIndices storage_node_indices(const GraphBackend& backend) {
  if (const ForkOverlay* fork = backend.fork()) return NodeIndices(*fork);
  if (const DiskGraph* disk = backend.disk()) return NodeIndices(*disk);
  return NodeIndices(stable_graph(backend));
}

EdgeReferences storage_edge_references(const GraphBackend& backend) {
  if (const ForkOverlay* fork = backend.fork()) return EdgeReferences(*fork);
  if (const DiskGraph* disk = backend.disk()) return EdgeReferences(*disk);
  return EdgeReferences(stable_graph(backend));
}

std::size_t storage_node_count(const GraphBackend& backend) {
  if (const ForkOverlay* fork = backend.fork()) return fork->node_count();
  // This is the topology's count of nodes, not its node_slot_count(), which takes in vacant slots
  // and so cannot stand in for it.
  if (const DiskGraph* disk = backend.disk()) return disk->topology.node_count;
  return stable_graph(backend).node_count();
}

std::size_t storage_edge_count(const GraphBackend& backend) {
  if (const ForkOverlay* fork = backend.fork()) return fork->edge_count();
  if (const DiskGraph* disk = backend.disk()) return disk->topology.edge_count;
  return stable_graph(backend).edge_count();
}

// Disk records are read through a pinned arena, hence a real guard there. Other storages give a
// default-constructed one, so a caller can take a guard without asking which storage it has.
disk::RecordReadGuard storage_read_guard(const GraphBackend& backend) {
  if (const DiskGraph* disk = backend.disk()) return disk->read_guard();
  return {};
}

const NodeRecord* storage_node_record(const GraphBackend& backend, NodeIndex node) {
  if (const ForkOverlay* fork = backend.fork()) return fork->node(node);
  if (const DiskGraph* disk = backend.disk()) return disk->node(node);
  return stable_graph(backend).node(node);
}

std::optional<InternedKey> storage_node_type(const GraphBackend& backend, NodeIndex node) {
  // A disk node's type is held in its slot, so it is asked for directly instead of going through
  // the node's record.
  if (const DiskGraph* disk = backend.disk()) return disk->node_type(node);
  const NodeRecord* record = storage_node_record(backend, node);
  if (record == nullptr) return std::nullopt;
  return record->node_type;
}

bool storage_node_live(const GraphBackend& backend, NodeIndex node) {
  if (const ForkOverlay* fork = backend.fork()) return fork->node(node) != nullptr;
  // The index must also lie inside `nodes`: with 8 entries there, node 8 is reported as not live
  // whatever the topology says.
  if (const DiskGraph* disk = backend.disk()) return disk->node_live(node) && node < disk->nodes.size();
  return stable_graph(backend).node_live(node);
}

// Settles the storage once so that repeated lookups skip the choice. The memory slots are fetched
// only when there is neither fork nor disk graph, since fetching them would fault otherwise. The
// pointers are raw, so the lookup must not outlive the backend's current storage.
NodeRecordLookup::NodeRecordLookup(const GraphBackend& backend) : fork_(backend.fork()), disk_(backend.disk()) {
  if (fork_ == nullptr && disk_ == nullptr) graph_ = &stable_graph(backend);
}

// Serves the disk graph as well as the fork. One of the two pointers must be set: with neither,
// the disk pointer dereferenced here would be null.
const NodeRecord* NodeRecordLookup::fork_node(NodeIndex node) const noexcept {
  return fork_ != nullptr ? fork_->node(node) : disk_->node(node);
}

const EdgeRecord* storage_edge_weight(const GraphBackend& backend, EdgeIndex edge) {
  if (const ForkOverlay* fork = backend.fork()) return fork->edge_weight(edge);
  if (const DiskGraph* disk = backend.disk()) return disk->edge(edge);
  return stable_graph(backend).edge(edge);
}

std::optional<std::pair<NodeIndex, NodeIndex>> storage_edge_endpoints(const GraphBackend& backend, EdgeIndex edge) {
  if (const ForkOverlay* fork = backend.fork()) return fork->edge_endpoints(edge);
  if (const DiskGraph* disk = backend.disk()) {
    // A removed edge's endpoints read with no source, so without this test the caller would get a
    // pair holding kNoIndex instead of none.
    if (!disk->edge_live(edge)) return std::nullopt;
    const disk::EdgeEndpoints ends = disk->topology.endpoints(edge);
    return std::pair(ends.source, ends.target);
  }
  const StableGraph& graph = stable_graph(backend);
  if (!graph.edge_live(edge)) return std::nullopt;
  return std::pair(graph.edge_source(edge), graph.edge_target(edge));
}

// A missing edge and an edge without the property both give none, so a caller who must tell them
// apart has to look the edge up itself. The value is returned as a copy, not as a pointer into the
// record.
std::optional<datatypes::Value> storage_edge_property(const GraphBackend& backend, EdgeIndex edge, InternedKey key) {
  const EdgeRecord* record = storage_edge_weight(backend, edge);
  if (record == nullptr) return std::nullopt;
  const datatypes::Value* value = edge_record_property(*record, key);
  if (value == nullptr) return std::nullopt;
  return *value;
}

NodeEdges storage_node_edges(const GraphBackend& backend, NodeIndex node, Direction direction) {
  return chain_of(backend, node, direction);
}

NodeEdges storage_outgoing_edges(const GraphBackend& backend, NodeIndex node) {
  return storage_node_edges(backend, node, Direction::Outgoing);
}

NodeEdges storage_node_edges_with_type_hint(const GraphBackend& backend, NodeIndex node, Direction direction,
                                            std::optional<InternedKey> connection_type) {
  // The disk graph narrows a node's range by type with two searches when its ranges are sorted by type.
  if (backend.disk() != nullptr) return chain_of(backend, node, direction, connection_type);
  // The type is dropped here, so the chain holds edges of other types as well. Callers must still
  // test each edge's type.
  return storage_node_edges(backend, node, direction);
}

NodeEdges storage_node_edge_ends(const GraphBackend& backend, NodeIndex node, Direction direction,
                                 std::optional<InternedKey> connection_type) {
  // For callers that need an edge's ends, type and index but not its record. Off disk the type is
  // again only a hint, so each edge's type still needs testing.
  if (const DiskGraph* disk = backend.disk()) return ChainEdges::topology_only(*disk, node, direction, connection_type);
  return storage_node_edges_with_type_hint(backend, node, direction, connection_type);
}

NodeEdges storage_node_edges_typed(const GraphBackend& backend, NodeIndex node, Direction direction,
                                   std::optional<InternedKey> connection_type) {
  // Unlike the hint variant, the type is handed to the chain on every storage; none leaves the
  // chain unrestricted.
  return chain_of(backend, node, direction, connection_type);
}

std::unique_ptr<NodeEdges> storage_node_edges_of_type(const GraphBackend& backend, NodeIndex node, Direction direction,
                                                      std::optional<InternedKey> connection_type) {
  return std::make_unique<NodeEdges>(storage_node_edges_typed(backend, node, direction, connection_type));
}

// Walks the source's outgoing chain and passes over other targets, so the cost follows the
// source's out-degree even when few edges match. Parallel edges are each returned, whatever their
// type.
EdgesConnecting storage_edges_connecting(const GraphBackend& backend, NodeIndex source, NodeIndex target) {
  return EdgesConnecting(chain_of(backend, source, Direction::Outgoing), target);
}

// Gives the match that comes last in the source's outgoing chain, which need not have the highest
// index: matches 9 then 4 in chain order give 4. The two chains are walked in step so that a short
// one can settle the answer. With 3 outgoing edges and a million incoming ones that do not match,
// it returns in the fourth round.
std::optional<EdgeIndex> storage_last_edge_connecting(const GraphBackend& backend, NodeIndex source, NodeIndex target,
                                                      InternedKey connection_type) {
  ChainEdges outgoing = chain_of(backend, source, Direction::Outgoing);
  NodeEdges incoming = storage_node_edge_ends(backend, target, Direction::Incoming, connection_type);
  std::optional<EdgeIndex> last;
  const auto note = [&](const EdgeReference& edge) {
    // Each match overwrites the one before, leaving the last. The type is tested because the
    // outgoing chain is not narrowed.
    if (edge.target == target && edge.connection_type == connection_type) last = edge.index;
  };
  // Every edge from the source to the target is in both chains: the outgoing walk decides once it ends, and an
  // incoming walk that ends without one decides that there is none.
  bool connected = false;
  while (const auto in = incoming.next()) {
    // The type is tested again because the incoming chain is narrowed by it only on a disk graph.
    if (in->source == source && in->connection_type == connection_type) {
      connected = true;
      // Leaving before this round's outgoing step loses nothing: the final loop resumes where the
      // outgoing walk stands, and `last` keeps what was noted so far.
      break;
    }
    const auto out = outgoing.next();
    // The outgoing chain has been seen in full, so `last` is final, and is none if nothing
    // matched.
    if (!out) return last;
    note(*out);
  }
  // The incoming chain ended without a match, so no such edge exists and the rest of the outgoing
  // chain need not be read.
  if (!connected) return std::nullopt;
  while (const auto out = outgoing.next()) note(*out);
  return last;
}

NeighborsDirected storage_neighbors_directed(const GraphBackend& backend, NodeIndex node, Direction direction) {
  return NeighborsDirected(chain_of(backend, node, direction));
}

// A neighbour joined in both directions appears twice: with edges A to B and B to A, asking for A
// yields B from the outgoing chain and B again from the incoming one.
NeighborsUndirected storage_neighbors_undirected(const GraphBackend& backend, NodeIndex node) {
  return NeighborsUndirected(chain_of(backend, node, Direction::Outgoing), chain_of(backend, node, Direction::Incoming),
                             node);
}

std::shared_ptr<column_store::ColumnStore> storage_column_store(const GraphBackend& backend, InternedKey node_type) {
  const ColumnStoreMap& stores = storage_column_stores(backend);
  auto it = stores.find(node_type);
  // A type with no store gives null. Otherwise the caller shares ownership, so the store stays
  // alive even if the map later drops it.
  return it == stores.end() ? nullptr : it->second;
}

const ColumnStoreMap& storage_column_stores(const GraphBackend& backend) {
  // The fork's own map is returned, not its base's.
  if (const ForkOverlay* fork = backend.fork()) return fork->column_stores;
  if (const DiskGraph* disk = backend.disk()) return disk->column_stores;
  return memory_graph_or_fault(backend).column_stores;
}

}  // namespace tessel::graph::storage
