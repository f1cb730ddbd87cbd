#include "graph/storage/memory_graph.hpp"

#include <utility>

namespace tessel::graph::storage {
namespace {

// One more than the highest live slot, 0 when none is live.
template <typename IsLive>
std::size_t live_end(std::size_t slots, IsLive is_live) {
  while (slots > 0 && !is_live(static_cast<std::uint32_t>(slots - 1))) --slots;
  return slots;
}

}  // namespace

std::shared_ptr<MemoryGraph> wrap_stable_graph(StableGraph graph) {
  auto wrapped = std::make_shared<MemoryGraph>();
  // The mirror starts empty, which predicts that the next slot is appended. That holds only when no slot is
  // vacant at all: vacant slots above the highest live one would be reused first, and a fork trusting the
  // mirror would hand out indices the graph does not.
  wrapped->slot_mirror.synced =
      graph.node_count() == graph.node_slot_count() && graph.edge_count() == graph.edge_slot_count();
  wrapped->graph = std::move(graph);
  return wrapped;
}

std::shared_ptr<MemoryGraph> memory_graph_from_topology(StableGraph graph) {
  auto built = std::make_shared<MemoryGraph>();
  const std::size_t node_end = live_end(graph.node_slot_count(), [&](NodeIndex n) { return graph.node_live(n); });
  const std::size_t edge_end = live_end(graph.edge_slot_count(), [&](EdgeIndex e) { return graph.edge_live(e); });
  if (node_end == graph.node_slot_count() && edge_end == graph.edge_slot_count()) {
    SlotMirror& mirror = built->slot_mirror;
    for (NodeIndex n = 0; n < node_end; ++n) {
      if (!graph.node_live(n)) mirror.free_nodes.push_back(n);
    }
    for (EdgeIndex e = 0; e < edge_end; ++e) {
      if (!graph.edge_live(e)) mirror.free_edges.push_back(e);
    }
    mirror.synced = true;
  }
  built->graph = std::move(graph);
  return built;
}

void clear_storage_cache(MemoryGraph& graph) { graph.peer_counts.clear(); }

std::optional<EdgeRecord> memory_graph_remove_edge(MemoryGraph& graph, EdgeIndex edge) {
  clear_storage_cache(graph);
  const NodeIndex source = graph.graph.edge_live(edge) ? graph.graph.edge_source(edge) : kNoIndex;
  const NodeIndex target = graph.graph.edge_live(edge) ? graph.graph.edge_target(edge) : kNoIndex;
  std::optional<EdgeRecord> removed = graph.graph.remove_edge(edge);
  if (!removed) return removed;
  graph.slot_mirror.edge_removed(edge);
  if (graph.change_records) graph.change_records->records.push_back(EdgeRemoved{edge, source, target, std::make_shared<const EdgeRecord>(*removed)});
  return removed;
}

std::optional<NodeRecord> memory_graph_remove_node(MemoryGraph& graph, NodeIndex node) {
  clear_storage_cache(graph);
  const std::vector<EdgeIndex> freed = stable_graph_outgoing_edge_ids(graph.graph, node);
  std::optional<NodeRecord> removed = graph.graph.remove_node(node);
  if (removed) graph.slot_mirror.node_removed(node, freed);
  return removed;
}

}  // namespace tessel::graph::storage
