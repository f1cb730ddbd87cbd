/*
 * Each addition goes to the one storage that takes it: a recording wrapper is asked first so the
 * addition is logged, then a fork, then a disk graph, and what is left is written into memory
 * slots. On that last path the order is fixed: room in the change journal, the slot itself, the
 * slot mirror, then the journal entry. Edge additions also empty the peer-count cache, which a new
 * node with no edges cannot make stale.
 */
#include "graph/storage/backend_adds.hpp"

#include <utility>

#include "graph/storage/backend.hpp"
#include "graph/storage/change_record_list.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/fork_fold.hpp"
#include "graph/storage/recording_adds.hpp"

namespace tessel::graph::storage {

NodeIndex storage_add_node(GraphBackend& backend, NodeRecord record) {
  if (RecordingBackend* recording = backend.recording_for_write()) {
    return recording_add_node(*recording, std::move(record));
  }
  if (ForkOverlay* fork = storage_fork_for_write(backend)) return forked_add_node(*fork, std::move(record));
  if (DiskGraph* disk = backend.disk_for_write()) return disk_graph_add_node(*disk, std::move(record));
  MemoryGraph& graph = memory_graph_for_write_or_fault(backend);
  // Copied out now because `record` is moved into the graph before the journal entry, which needs
  // the type, is written.
  const InternedKey node_type = record.node_type;
  // The record's room comes first: a node added whose record was then refused memory would stand through
  // the rollback.
  if (graph.change_records) graph.change_records->records.make_room();
  const NodeIndex node = graph.graph.add_node(std::move(record));
  graph.slot_mirror.node_added();
  if (graph.change_records) {
    graph.change_records->records.push_back(NodeAdded{node, node_type});
    // With first_new_node_slot at 10, a node placed in slot 4 is entered in journalled_nodes and
    // one placed in slot 10 is not.
    if (node < graph.change_records->first_new_node_slot) graph.change_records->journalled_nodes.insert(node);
  }
  return node;
}

EdgeIndex storage_add_edge(GraphBackend& backend, NodeIndex source, NodeIndex target, EdgeRecord record) {
  if (RecordingBackend* recording = backend.recording_for_write()) {
    return recording_add_edge(*recording, source, target, std::move(record));
  }
  if (ForkOverlay* fork = storage_fork_for_write(backend)) {
    const EdgeIndex edge = forked_add_edge(*fork, source, target, std::move(record));
    // The fold comes after the edge is in the overlay and may act on the whole backend, so only
    // the saved index is used from here on.
    fold_fork_when_large(backend);
    return edge;
  }
  if (DiskGraph* disk = backend.disk_for_write()) return disk_graph_add_edge(*disk, source, target, std::move(record));
  MemoryGraph& graph = memory_graph_for_write_or_fault(backend);
  // Cached peer counts would leave out the new edge.
  clear_storage_cache(graph);
  // As for a node, the record's room comes before the edge.
  if (graph.change_records) graph.change_records->records.make_room();
  const EdgeIndex edge = graph.graph.add_edge(source, target, std::move(record));
  graph.slot_mirror.edge_added();
  if (graph.change_records) {
    push_edge_added_change_record(*graph.change_records, edge);
    if (edge < graph.change_records->first_new_edge_slot) graph.change_records->journalled_edges.insert(edge);
  }
  return edge;
}

void storage_prefetch_edge_ends(const GraphBackend& backend, NodeIndex source, NodeIndex target) noexcept {
  if (const MemoryGraph* graph = backend.memory_graph()) graph->graph.prefetch_ends(source, target);
}

}  // namespace tessel::graph::storage
