#include "graph/storage/disk_graph.hpp"

#include <algorithm>
#include <utility>

#include "graph/storage/column_row_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/disk/disk_graph_clone.hpp"
#include "graph/storage/disk_graph_edge_files.hpp"
#include "graph/storage/memory_graph_writes.hpp"
#include "graph/storage/timing/load_timer.hpp"

namespace tessel::graph::storage {

namespace {

// The graph's own makers of a record not made yet.
struct NodeMaker {
  const DiskGraph* graph;
  void operator()(std::size_t index, NodeRecord& out) const { graph->make_node_record(static_cast<NodeIndex>(index), out); }
};
struct EdgeMaker {
  const DiskGraph* graph;
  void operator()(std::size_t index, EdgeRecord& out) const { graph->make_edge_record(static_cast<EdgeIndex>(index), out); }
};

// Whether the node's title is already `title` (same kind, same value); a row whose store is missing holds
// nothing that can be compared, so it counts as changed.
bool holds_title(const DiskGraph& graph, const NodeRecord& record, const datatypes::Value& title) {
  if (const ColumnRow* row = record.column_row()) {
    const auto store = graph.column_stores.find(record.node_type);
    if (store == graph.column_stores.end() || store->second == nullptr) return false;
    const std::optional<datatypes::Value> held = column_row_title(*store->second, row->row);
    return held.has_value() ? *held == title : title.is_null();
  }
  return record.title() == title;
}

}  // namespace

void DiskGraph::make_node_record(NodeIndex node, NodeRecord& out) const {
  if (!node_live(node)) return;
  const disk::NodeSlot slot = topology.node_slot(node);
  out.node_type = InternedKey{slot.node_type};
  if (node_rows_from_slots) out.properties = ColumnRow{slot.row};
}

void DiskGraph::make_edge_record(EdgeIndex edge, EdgeRecord& out) const {
  if (edge >= topology.edge_slot_count() || topology.edge_removed(edge)) return;
  out.connection_type = InternedKey{topology.endpoints(edge).connection_type};
  // The open decoded every stored list once and refused the generation when one did not decode, so a
  // list read here decodes; a file cut short since is reported by the mapped-files check.
  if (auto stored = disk::edge_property_store_get(stored_edge_properties, edge)) out.properties = std::move(*stored).take();
}

namespace {

// Drops the oldest chunks a table's reads made once they pass the budget, down to three quarters of it,
// so that a long run of reads drops in batches rather than at every new chunk.
// The arena is told what the graph held just before each drop: the most it holds at any time.
template <class Table>
void drop_beyond_budget(const DiskGraph& graph, const Table& table) {
  if (graph.record_budget == 0) return;
  const std::size_t limit = std::max<std::size_t>(1, graph.record_budget / Table::kChunkSize);
  if (table.read_chunks() <= limit) return;
  disk::RecordArena& arena = *graph.arena;
  // A reader without a guard may hold any record: nothing is dropped past it. With no reader registered
  // at all the read itself was one.
  if (!arena.may_drop() || !arena.any_reader()) return;
  arena.note_held(graph.records_held_by_reads());
  disk::RecordArena::Dropped dropped;
  const std::size_t records = table.drop_oldest(limit - limit / 4, dropped);
  arena.drop(std::move(dropped), records, Table::kChunkBytes);
}

}  // namespace

const NodeRecord* DiskGraph::node(NodeIndex node) const {
  if (!node_live(node) || node >= nodes.size()) return nullptr;
  if (!arena->any_reader()) arena->note_unguarded_read();
  const NodeRecord& record = nodes.get(node, NodeMaker{this});
  drop_beyond_budget(*this, nodes);
  return &record;
}

std::optional<InternedKey> DiskGraph::node_type(NodeIndex node) const noexcept {
  if (!node_live(node) || node >= nodes.size()) return std::nullopt;
  if (const NodeRecord* record = nodes.built(node)) return record->node_type;
  return InternedKey{topology.node_slot(node).node_type};
}

NodeRecord* DiskGraph::node_mut(NodeIndex node) {
  return node_live(node) && node < nodes.size() ? &nodes.mut(node, NodeMaker{this}) : nullptr;
}

bool DiskGraph::edge_live(EdgeIndex edge) const noexcept {
  return edge < topology.edge_slot_count() && edge < edges.size() && !topology.edge_removed(edge);
}

const EdgeRecord* DiskGraph::edge(EdgeIndex edge) const {
  if (!edge_live(edge)) return nullptr;
  if (!arena->any_reader()) arena->note_unguarded_read();
  const EdgeRecord& record = edges.get(edge, EdgeMaker{this});
  drop_beyond_budget(*this, edges);
  return &record;
}

std::size_t DiskGraph::records_held_by_reads() const {
  return nodes.read_chunks() * kNodeRecordChunk + edges.read_chunks() * kEdgeRecordChunk + arena->held_dropped_records();
}

EdgeRecord* DiskGraph::edge_mut(EdgeIndex edge) { return edge_live(edge) ? &edges.mut(edge, EdgeMaker{this}) : nullptr; }

DiskGraph DiskGraph::copy_for_writer() const {
  DiskGraph copy;
  if (auto cloned = disk::disk_graph_try_clone(topology, binding, write_state)) {
    copy.topology = std::move(cloned->topology);
    copy.binding = std::move(cloned->binding);
    copy.write_state = std::move(cloned->write_state);
  } else {
    // A file that cannot be mapped again (its descriptors or address space ran out): the arrays are copied
    // onto the heap instead, which costs memory but reads the same.
    copy.topology = topology;
    copy.binding = binding;
    copy.write_state.root = write_state.root;
  }
  copy.nodes = nodes;
  copy.edges = edges;
  copy.column_stores = column_stores;
  copy.stored_edge_properties = stored_edge_properties;
  copy.node_rows_from_slots = node_rows_from_slots;
  copy.index_freshness = index_freshness;
  copy.arena = arena;
  copy.record_budget = record_budget;
  return copy;
}

NodeIndex disk_graph_add_node(DiskGraph& graph, NodeRecord record) {
  const ColumnRow* row = record.column_row();
  const auto slot_row = row != nullptr ? row->row : static_cast<std::uint32_t>(graph.topology.node_slot_count());
  graph.index_freshness.mark_type(record.node_type.value);
  const NodeIndex node = graph.topology.add_node(record.node_type.value, slot_row);
  if (graph.nodes.size() <= node) graph.nodes.resize(node + 1);
  graph.nodes.mut(node, NodeMaker{&graph}) = std::move(record);
  return node;
}

EdgeIndex disk_graph_add_edge(DiskGraph& graph, NodeIndex source, NodeIndex target, EdgeRecord record) {
  const EdgeIndex edge = graph.topology.add_edge(source, target, record.connection_type.value);
  if (graph.edges.size() <= edge) graph.edges.resize(edge + 1);
  graph.edges.mut(edge, EdgeMaker{&graph}) = std::move(record);
  return edge;
}

std::optional<EdgeRecord> disk_graph_remove_edge(DiskGraph& graph, EdgeIndex edge) {
  // The record is made before the topology lets the edge go: made after, it would be a removed edge's.
  EdgeRecord* record = graph.edge_mut(edge);
  if (record == nullptr || !graph.topology.remove_edge(edge)) return std::nullopt;
  return std::exchange(*record, EdgeRecord{});
}

std::optional<NodeRecord> disk_graph_remove_node(DiskGraph& graph, NodeIndex node) {
  // Liveness from the topology alone: a record read here would need a reader's guard, and the record is
  // taken for writing below anyway.
  if (!graph.node_live(node) || node >= graph.nodes.size()) return std::nullopt;
  // The records of the node's edges go first, while the topology still lists them.
  for (const auto direction : {disk::DiskDirection::Outgoing, disk::DiskDirection::Incoming}) {
    for (const disk::DiskEdgeRef& edge : graph.topology.edges_directed(node, direction)) {
      if (edge.edge < graph.edges.size()) graph.edges.mut(edge.edge, EdgeMaker{&graph}) = EdgeRecord{};
    }
  }
  const std::uint64_t node_type = graph.topology.node_slot(node).node_type;
  if (!graph.topology.remove_node(node)) return std::nullopt;
  graph.index_freshness.mark_type(node_type);
  NodeRecord removed = std::exchange(graph.nodes.mut(node, NodeMaker{&graph}), NodeRecord{});
  mark_removed_row_absent(graph.column_stores, nullptr, removed);
  return removed;
}

std::expected<std::filesystem::path, std::string> disk_graph_save(DiskGraph& graph,
                                                                  const disk::DiskCompletionWriter& completion,
                                                                  const disk::DiskRebaseStep& rebase) {
  // The edge properties go beside the topology before the container's files, so a published generation
  // always holds them; the records stay as they are, which is what the written files hold.
  const disk::DiskCompletionWriter with_edges = [&](const std::filesystem::path& stage_dir)
      -> std::expected<void, std::string> {
    timing::LoadTimer stage = timing::load_timer_start();
    if (auto written = disk_graph_write_edge_properties(graph, stage_dir); !written)
      return std::unexpected("DiskGraph save failed: " + written.error().message);
    // Timed on the whole-graph road only, as its array files are (a whole save leaves exactly one
    // segment; a seal adds one to those there were).
    if (graph.topology.segments.size() == 1) timing::load_timer_report("save_edge_properties", stage);
    return completion(stage_dir);
  };
  return disk::disk_graph_save_generation(graph.topology, graph.binding, graph.write_state, with_edges, {}, rebase);
}

void disk_graph_set_node_title(DiskGraph& graph, NodeIndex node, datatypes::Value title) {
  NodeRecord* record = graph.node_mut(node);
  if (record == nullptr) return;
  // A title written again as it stands changes no index: a batch that names its title column writes every
  // updated node's title, and only a real retitling makes the type's indexes stale.
  if (!holds_title(graph, *record, title)) graph.index_freshness.mark_type(record->node_type.value);
  if (const ColumnRow* row = record->column_row()) {
    if (write_column_title(graph.column_stores, nullptr, *record, row->row, title)) return;
  }
  record->set_title(std::move(title));
}

void disk_graph_set_node_property(DiskGraph& graph, NodeIndex node, InternedKey key, datatypes::Value value) {
  NodeRecord* record = graph.node_mut(node);
  if (record == nullptr) return;
  graph.index_freshness.mark_property(record->node_type.value, key.value);
  // A column-backed node's record stays as it is: only its row's cell changes.
  if (const ColumnRow* row = record->column_row()) {
    if (column_store::ColumnStore* store = column_store_for_write(graph.column_stores, record->node_type))
      store->set_value(row->row, key.value, value);
    return;
  }
  record->property_map()->insert_or_assign(key, std::move(value));
}

std::optional<datatypes::Value> disk_graph_remove_node_property(DiskGraph& graph, NodeIndex node, InternedKey key) {
  NodeRecord* record = graph.node_mut(node);
  if (record == nullptr) return std::nullopt;
  graph.index_freshness.mark_property(record->node_type.value, key.value);
  if (record->column_row() != nullptr) return remove_column_property(graph.column_stores, *record, key);
  return remove_map_property(*record->property_map(), key);
}

}  // namespace tessel::graph::storage
