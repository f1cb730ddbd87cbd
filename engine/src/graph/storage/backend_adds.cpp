#include "graph/storage/backend_adds.hpp"

#include <utility>

#include "graph/storage/recording_adds.hpp"

namespace tessel::graph::storage {

NodeIndex storage_add_node(GraphBackend& backend, NodeRecord record) {
  if (RecordingBackend* recording = backend.recording_for_write()) {
    return recording_add_node(*recording, std::move(record));
  }
  MemoryGraph& graph = memory_graph_for_write_or_fault(backend);
  const NodeIndex node = graph.graph.add_node(std::move(record));
  graph.slot_mirror.node_added();
  return node;
}

EdgeIndex storage_add_edge(GraphBackend& backend, NodeIndex source, NodeIndex target, EdgeRecord record) {
  if (RecordingBackend* recording = backend.recording_for_write()) {
    return recording_add_edge(*recording, source, target, std::move(record));
  }
  MemoryGraph& graph = memory_graph_for_write_or_fault(backend);
  clear_storage_cache(graph);
  const EdgeIndex edge = graph.graph.add_edge(source, target, std::move(record));
  graph.slot_mirror.edge_added();
  return edge;
}

}  // namespace tessel::graph::storage
