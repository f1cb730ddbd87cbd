#include "graph/storage/memory_graph.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "graph/storage/column_store/column_store.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/storage/slot_ends.hpp"

namespace tessel::graph::storage {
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

namespace {

// The indexes below `end` for which `vacant` holds, ascending, gathered in ranges side by side.
template <class Vacant>
std::vector<std::uint32_t> vacant_slots(std::size_t end, unsigned threads, Vacant vacant) {
  return parallel::join_ranges(parallel::gather_ranges_parallel<std::vector<std::uint32_t>>(end, threads, [&](std::size_t i, auto& found) {
    if (vacant(static_cast<std::uint32_t>(i))) found.push_back(static_cast<std::uint32_t>(i));
  }));
}

}  // namespace

std::shared_ptr<MemoryGraph> memory_graph_from_topology(StableGraph graph, unsigned threads) {
  auto built = std::make_shared<MemoryGraph>();
  const std::size_t node_end = stable_graph_node_end(graph);
  const std::size_t edge_end = stable_graph_edge_end(graph);
  if (node_end == graph.node_slot_count() && edge_end == graph.edge_slot_count()) {
    SlotMirror& mirror = built->slot_mirror;
    // When the live slots are as many as the slots, none is vacant and the slots need no scan.
    if (graph.node_count() != node_end) {
      mirror.free_nodes = vacant_slots(node_end, threads, [&](NodeIndex n) { return !graph.node_live(n); });
    }
    if (graph.edge_count() != edge_end) {
      mirror.free_edges = vacant_slots(edge_end, threads, [&](EdgeIndex e) { return !graph.edge_live(e); });
    }
    mirror.synced = true;
  }
  built->graph = std::move(graph);
  return built;
}

void clear_storage_cache(MemoryGraph& graph) {
  graph.peer_counts.clear();
  graph.labelled_peer_counts.clear();
}

std::optional<EdgeRecord> memory_graph_remove_edge(MemoryGraph& graph, EdgeIndex edge) {
  clear_storage_cache(graph);
  if (!graph.graph.edge_live(edge)) return std::nullopt;
  const NodeIndex source = graph.graph.edge_source(edge);
  const NodeIndex target = graph.graph.edge_target(edge);
  const EdgeIndex next_out = graph.graph.next_edge(edge, Direction::Outgoing);
  const EdgeIndex next_in = graph.graph.next_edge(edge, Direction::Incoming);
  // The record and its room are made before the edge goes: a removal whose record was then refused memory
  // would stand through the rollback.
  std::optional<EdgeRemoved> record;
  if (graph.change_records) {
    record.emplace(edge, source, target, std::make_shared<const EdgeRecord>(*graph.graph.edge(edge)), next_out,
                   next_in);
    graph.change_records->records.make_room();
  }
  std::optional<EdgeRecord> removed = graph.graph.remove_edge(edge);
  if (record) graph.change_records->records.push_back(std::move(*record));
  graph.slot_mirror.edge_removed(edge);
  return removed;
}

std::optional<NodeRecord> memory_graph_unlink_node(MemoryGraph& graph, NodeIndex node) {
  clear_storage_cache(graph);
  const std::vector<EdgeIndex> freed = stable_graph_outgoing_edge_ids(graph.graph, node);
  std::optional<NodeRecord> removed = graph.graph.remove_node(node);
  if (removed) graph.slot_mirror.node_removed(node, freed);
  return removed;
}

std::optional<NodeRecord> memory_graph_remove_node(MemoryGraph& graph, NodeIndex node) {
  clear_storage_cache(graph);
  if (graph.change_records && graph.graph.node_live(node)) {
    // The first edge of the outgoing chain, then of the incoming one, until none is left: each removal is
    // journalled, and rollback re-adds them in the reverse order into the slots they freed.
    for (Direction direction : {Direction::Outgoing, Direction::Incoming}) {
      for (EdgeIndex e = graph.graph.first_edge(node, direction); e != kNoIndex;
           e = graph.graph.first_edge(node, direction)) {
        memory_graph_remove_edge(graph, e);
      }
    }
  }
  ChangeRecordList* list = graph.change_records ? &*graph.change_records : nullptr;
  // As for an edge, the record and its room come before the removal.
  std::optional<NodeRemoved> record;
  if (list != nullptr && graph.graph.node_live(node)) {
    record.emplace(node, std::make_shared<const NodeRecord>(*graph.graph.node(node)));
    list->records.make_room();
  }
  std::optional<NodeRecord> removed = memory_graph_unlink_node(graph, node);
  if (!removed) return removed;
  if (record) list->records.push_back(std::move(*record));
  mark_removed_row_absent(graph.column_stores, list, *removed);
  return removed;
}

column_store::ColumnStore* column_store_for_write(ColumnStoreMap& stores, InternedKey node_type) {
  const auto found = stores.find(node_type);
  if (found == stores.end() || found->second == nullptr) return nullptr;
  return &column_store::make_unique_segment(found->second);
}

void mark_removed_row_absent(ColumnStoreMap& stores, ChangeRecordList* list, const NodeRecord& removed) {
  const ColumnRow* row = removed.column_row();
  if (row == nullptr) return;
  column_store::ColumnStore* store = column_store_for_write(stores, removed.node_type);
  if (store == nullptr) return;
  if (list != nullptr) list->records.push_back(ColumnRowAbsent{row->row, removed.node_type});
  store->mark_absent(row->row);
}

}  // namespace tessel::graph::storage
