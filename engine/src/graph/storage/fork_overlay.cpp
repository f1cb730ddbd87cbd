#include "graph/storage/fork_overlay.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "error/internal_fault.hpp"
#include "graph/storage/chain_edges.hpp"
#include "graph/storage/column_row_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/memory_graph_writes.hpp"
#include "graph/storage/node_before_image.hpp"
#include "graph/storage/slot_ends.hpp"

namespace tessel::graph::storage {
namespace {

using datatypes::Value;

constexpr const char* kUnsynced = "can_fork admits only a base whose slot mirror is synced";

void require_synced(const ForkOverlay& fork) {
  if (!fork.mirror.synced) error::raise_internal_fault(kUnsynced);
}

ChangeRecordList* list_of(ForkOverlay& fork) { return fork.change_records ? &*fork.change_records : nullptr; }

void add_appended(ForkOverlay& fork, NodeIndex node) {
  if (fork.appended_run_start >= fork.appended_run_end) {
    fork.appended_run_start = node;
    fork.appended_run_end = node + 1;
  } else if (node == fork.appended_run_end) {
    fork.appended_run_end = node + 1;
  } else if (node + 1 == fork.appended_run_start) {
    fork.appended_run_start = node;
  } else {
    fork.appended_set.insert(node);
  }
}

void remove_appended(ForkOverlay& fork, NodeIndex node) {
  const std::uint32_t start = fork.appended_run_start;
  const std::uint32_t end = fork.appended_run_end;
  if (start < end && node >= start && node < end) {
    if (node + 1 == end) {
      fork.appended_run_end = node;
    } else if (node == start) {
      fork.appended_run_start = node + 1;
    } else {
      for (std::uint32_t moved = node + 1; moved < end; ++moved) fork.appended_set.insert(moved);
      fork.appended_run_end = node;
    }
    return;
  }
  fork.appended_set.erase(node);
}

// Removes the last occurrence of the edge from the node's added list; an emptied list leaves the map.
void unlist_added(hashing::FlatHashMap<NodeIndex, std::vector<EdgeIndex>>& lists, NodeIndex node, EdgeIndex edge) {
  const auto found = lists.find(node);
  if (found == lists.end()) return;
  std::vector<EdgeIndex>& list = found->second;
  for (std::size_t i = list.size(); i > 0; --i) {
    if (list[i - 1] == edge) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i - 1));
      break;
    }
  }
  if (list.empty()) lists.erase(found);
}

// The edge after `edge` in the node's chain as the fork walks it; kNoIndex at the end.
EdgeIndex chain_successor(const ForkOverlay& fork, NodeIndex node, Direction direction, EdgeIndex edge) {
  ChainEdges chain(fork, node, direction);
  bool met = false;
  while (auto next = chain.next()) {
    if (met) return next->index;
    met = next->index == edge;
  }
  return kNoIndex;
}

}  // namespace

ForkOverlay::ForkOverlay(std::shared_ptr<MemoryGraph> shared_base)
    : mirror(shared_base->slot_mirror), base(std::move(shared_base)), column_stores(base->column_stores) {}

ForkOverlay ForkOverlay::copy_for_holder() const {
  ForkOverlay copy = *this;
  copy.change_records.reset();
  return copy;
}

bool ForkOverlay::node_live(NodeIndex node) const noexcept { return this->node(node) != nullptr; }

const NodeRecord* ForkOverlay::node(NodeIndex node) const noexcept {
  if (touched_nodes.test(node)) {
    const auto found = node_overlay.find(node);
    if (found != node_overlay.end()) return &found->second;
  }
  if (removed_in_fork(node)) return nullptr;
  return base->graph.node(node);
}

const EdgeRecord* ForkOverlay::edge_weight(EdgeIndex edge) const noexcept {
  if (touched_edges.test(edge)) {
    if (const auto added = added_edges.find(edge); added != added_edges.end()) return &added->second.record;
    if (removed_edges.contains(edge)) return nullptr;
    if (const auto modified = modified_edges.find(edge); modified != modified_edges.end()) return &modified->second;
  }
  return base->graph.edge(edge);
}

std::optional<std::pair<NodeIndex, NodeIndex>> ForkOverlay::edge_endpoints(EdgeIndex edge) const noexcept {
  if (touched_edges.test(edge)) {
    if (const auto added = added_edges.find(edge); added != added_edges.end()) {
      return std::pair(added->second.source, added->second.target);
    }
    if (removed_edges.contains(edge)) return std::nullopt;
  }
  if (!base->graph.edge_live(edge)) return std::nullopt;
  return std::pair(base->graph.edge_source(edge), base->graph.edge_target(edge));
}

const EdgeRecord* ForkOverlay::resolve_base_edge(EdgeIndex edge, const EdgeRecord& base_record) const noexcept {
  if (touched_edges.test(edge)) {
    if (removed_edges.contains(edge)) return nullptr;
    if (const auto modified = modified_edges.find(edge); modified != modified_edges.end()) return &modified->second;
  }
  return &base_record;
}

std::size_t ForkOverlay::node_bound() const noexcept {
  const StableGraph& graph = base->graph;
  std::size_t n = stable_graph_node_end(graph);
  if (removed_node_count != 0) {
    while (n > 0) {
      const auto last = static_cast<NodeIndex>(n - 1);
      if (!removed_nodes.test(last) && graph.node_live(last)) break;
      --n;
    }
  }
  if (appended_run_start < appended_run_end) n = std::max<std::size_t>(n, appended_run_end);
  if (!appended_set.empty()) n = std::max<std::size_t>(n, std::size_t{*appended_set.rbegin()} + 1);
  return n;
}

std::size_t ForkOverlay::edge_bound() const noexcept {
  return std::max<std::size_t>(base->graph.edge_slot_count(), edge_high_water);
}

std::size_t ForkOverlay::node_count() const noexcept {
  const std::size_t appended = (appended_run_start < appended_run_end ? appended_run_end - appended_run_start : 0) +
                               appended_set.size();
  return base->graph.node_count() - removed_node_count + appended;
}

std::size_t ForkOverlay::edge_count() const noexcept {
  return base->graph.edge_count() + added_edges.size() - removed_edges.size();
}

std::size_t fork_fold_threshold(const ForkOverlay& fork, std::size_t divisor) noexcept {
  return std::max<std::size_t>(4096, (fork.base->graph.node_count() + fork.base->graph.edge_count()) / divisor);
}

void forked_overlay_put_node(ForkOverlay& fork, NodeIndex node, NodeRecord record) {
  fork.touched_nodes.set(node);
  fork.node_overlay.insert_or_assign(node, std::move(record));
}

NodeIndex forked_add_node(ForkOverlay& fork, NodeRecord record) {
  require_synced(fork);
  const NodeIndex node =
      fork.mirror.free_nodes.empty() ? static_cast<NodeIndex>(fork.node_bound()) : fork.mirror.free_nodes.back();
  if (fork.removed_in_fork(node)) {
    fork.removed_nodes.reset(node);
    --fork.removed_node_count;
  } else {
    add_appended(fork, node);
  }
  const InternedKey node_type = record.node_type;
  forked_overlay_put_node(fork, node, std::move(record));
  fork.mirror.node_added();
  fork.allocation_log.push_back({AllocationKind::NodeAdded, node});
  if (ChangeRecordList* list = list_of(fork)) {
    list->records.push_back(NodeAdded{node, node_type});
    list->journalled_nodes.insert(node);
  }
  return node;
}

NodeRecord* forked_node_make_mut(ForkOverlay& fork, NodeIndex node) {
  if (!fork.touched_nodes.test(node) || !fork.node_overlay.contains(node)) {
    if (fork.removed_in_fork(node)) return nullptr;
    const NodeRecord* base_record = fork.base->graph.node(node);
    if (base_record == nullptr) return nullptr;
    forked_overlay_put_node(fork, node, *base_record);
  }
  const auto found = fork.node_overlay.find(node);
  return found == fork.node_overlay.end() ? nullptr : &found->second;
}

std::optional<NodeRecord> forked_remove_node(ForkOverlay& fork, NodeIndex node) {
  const bool own = fork.touched_nodes.test(node) && fork.node_overlay.contains(node);
  const bool base_live = !fork.removed_in_fork(node) && fork.base->graph.node_live(node);
  if (!own && !base_live) return std::nullopt;

  // Outgoing edges (added ones newest first, then the base chain), then incoming ones without the
  // self-loops already met: the order in which the base's own removal frees them.
  std::vector<EdgeIndex> edges;
  for (Direction direction : {Direction::Outgoing, Direction::Incoming}) {
    ChainEdges chain(fork, node, direction);
    while (auto edge = chain.next()) {
      if (direction == Direction::Incoming && edge->source == node) continue;
      edges.push_back(edge->index);
    }
  }
  for (EdgeIndex edge : edges) forked_remove_edge(fork, edge, false);

  fork.touched_nodes.reset(node);
  std::optional<NodeRecord> taken;
  if (const auto found = fork.node_overlay.find(node); found != fork.node_overlay.end()) {
    taken = std::move(found->second);
    fork.node_overlay.erase(found);
  }
  if (!base_live) {
    remove_appended(fork, node);
  } else {
    fork.removed_nodes.set(node);
    ++fork.removed_node_count;
    if (!taken) taken = *fork.base->graph.node(node);
  }
  fork.mirror.node_removed(node, {});
  fork.allocation_log.push_back({AllocationKind::NodeRemoved, node});
  ChangeRecordList* list = list_of(fork);
  if (list != nullptr) list->records.push_back(NodeRemoved{node, std::make_shared<const NodeRecord>(*taken)});
  mark_removed_row_absent(fork.column_stores, list, *taken);
  return taken;
}

EdgeIndex forked_add_edge(ForkOverlay& fork, NodeIndex source, NodeIndex target, EdgeRecord record) {
  for (NodeIndex endpoint : {source, target}) {
    if (!fork.node_live(endpoint)) {
      error::raise_internal_fault("edge endpoint " + std::to_string(endpoint) + " is not a live node");
    }
  }
  require_synced(fork);
  const EdgeIndex edge =
      fork.mirror.free_edges.empty()
          ? static_cast<EdgeIndex>(std::max<std::uint64_t>(stable_graph_edge_end(fork.base->graph), fork.edge_high_water))
          : fork.mirror.free_edges.back();
  fork.added_edges.insert_or_assign(edge, AddedEdge{std::move(record), source, target});
  fork.added_out[source].push_back(edge);
  fork.added_in[target].push_back(edge);
  fork.touched_edges.set(edge);
  fork.edge_high_water = std::max<std::uint64_t>(fork.edge_high_water, std::uint64_t{edge} + 1);
  fork.mirror.edge_added();
  fork.allocation_log.push_back({AllocationKind::EdgeAdded, edge, source, target});
  if (ChangeRecordList* list = list_of(fork)) {
    push_edge_added_change_record(*list, edge);
    list->journalled_edges.insert(edge);
  }
  return edge;
}

std::optional<EdgeRecord> forked_remove_edge(ForkOverlay& fork, EdgeIndex edge, bool want_record) {
  std::optional<EdgeRecord> record;
  NodeIndex source = 0;
  NodeIndex target = 0;
  // Where the edge stands in both chains, for a rollback that must put it back there.
  EdgeIndex next_out = kNoIndex;
  EdgeIndex next_in = kNoIndex;
  if (fork.change_records) {
    if (const auto endpoints = fork.edge_endpoints(edge)) {
      next_out = chain_successor(fork, endpoints->first, Direction::Outgoing, edge);
      next_in = chain_successor(fork, endpoints->second, Direction::Incoming, edge);
    }
  }
  if (const auto added = fork.added_edges.find(edge); added != fork.added_edges.end()) {
    source = added->second.source;
    target = added->second.target;
    record = std::move(added->second.record);
    fork.added_edges.erase(added);
    unlist_added(fork.added_out, source, edge);
    unlist_added(fork.added_in, target, edge);
  } else {
    if (fork.removed_edges.contains(edge) || !fork.base->graph.edge_live(edge)) return std::nullopt;
    source = fork.base->graph.edge_source(edge);
    target = fork.base->graph.edge_target(edge);
    if (const auto modified = fork.modified_edges.find(edge); modified != fork.modified_edges.end()) {
      record = std::move(modified->second);
      fork.modified_edges.erase(modified);
    } else {
      record = *fork.base->graph.edge(edge);
    }
    fork.removed_edges.insert(edge);
    fork.touched_edges.set(edge);
  }
  fork.mirror.edge_removed(edge);
  fork.allocation_log.push_back({AllocationKind::EdgeRemoved, edge});
  if (ChangeRecordList* list = list_of(fork)) {
    list->records.push_back(EdgeRemoved{edge, source, target, std::make_shared<const EdgeRecord>(*record), next_out, next_in});
  }
  if (!want_record) return std::nullopt;
  return record;
}

EdgeRecord* forked_edge_weight_mut(ForkOverlay& fork, EdgeIndex edge) {
  push_forked_edge_before_image_change_record(fork, edge);
  if (const auto added = fork.added_edges.find(edge); added != fork.added_edges.end()) return &added->second.record;
  if (fork.removed_edges.contains(edge) || !fork.base->graph.edge_live(edge)) return nullptr;
  fork.touched_edges.set(edge);
  auto [modified, inserted] = fork.modified_edges.try_emplace(edge);
  if (inserted) modified->second = *fork.base->graph.edge(edge);
  return &modified->second;
}

void forked_set_node_title(ForkOverlay& fork, NodeIndex node, Value title) {
  const NodeRecord* record = fork.node(node);
  if (record == nullptr) return;
  if (const ColumnRow* row = record->column_row()) {
    if (write_column_title(fork.column_stores, list_of(fork), *record, row->row, title)) return;
  }
  // Journalled like every other record write of the fork, so that rollback restores the title.
  push_forked_node_before_image_change_record(fork, node);
  forked_node_make_mut(fork, node)->set_title(std::move(title));
}

void forked_set_node_property(ForkOverlay& fork, NodeIndex node, InternedKey key, Value value) {
  forked_push_node_properties_change_records(fork, node);
  const NodeRecord* current = fork.node(node);
  if (current == nullptr) return;
  if (current->property_map() != nullptr) {
    forked_node_make_mut(fork, node)->property_map()->insert_or_assign(key, std::move(value));
  } else if (column_store::ColumnStore* store = column_store_for_write(fork.column_stores, current->node_type)) {
    store->set_value(current->column_row()->row, key.value, value);
  }
}

std::optional<Value> forked_remove_node_property(ForkOverlay& fork, NodeIndex node, InternedKey key) {
  forked_push_node_properties_change_records(fork, node);
  const NodeRecord* current = fork.node(node);
  if (current == nullptr) return std::nullopt;
  if (const PropertyMap* map = current->property_map()) {
    // Only a record that holds the key needs the fork's own copy.
    if (!map->contains(key)) return std::nullopt;
    return remove_map_property(*forked_node_make_mut(fork, node)->property_map(), key);
  }
  return remove_column_property(fork.column_stores, *current, key);
}

void push_forked_node_before_image_change_record(ForkOverlay& fork, NodeIndex node) {
  ChangeRecordList* list = list_of(fork);
  if (list == nullptr) return;
  const NodeRecord* record = fork.node(node);
  if (!list->journalled_nodes.insert(node).second || record == nullptr) return;
  list->records.push_back(NodeRecordBefore{node, std::make_shared<const NodeRecord>(*record)});
}

void push_forked_edge_before_image_change_record(ForkOverlay& fork, EdgeIndex edge) {
  ChangeRecordList* list = list_of(fork);
  if (list == nullptr) return;
  if (!list->journalled_edges.insert(edge).second) return;
  if (const EdgeRecord* record = fork.edge_weight(edge)) {
    list->records.push_back(EdgeRecordBefore{edge, std::make_shared<const EdgeRecord>(*record)});
  }
}

void forked_push_node_properties_change_records(ForkOverlay& fork, NodeIndex node,
                                                std::span<const std::pair<InternedKey, Value>> overrides) {
  ChangeRecordList* list = list_of(fork);
  if (list == nullptr) return;
  const NodeRecord* record = fork.node(node);
  if (record == nullptr) return;
  const ColumnRow* row = record->column_row();
  if (row == nullptr) {
    push_forked_node_before_image_change_record(fork, node);
    return;
  }
  const auto found = fork.column_stores.find(record->node_type);
  if (found == fork.column_stores.end() || found->second == nullptr) return;
  push_column_snapshot(*found->second, *list, record->node_type, row->row, overrides);
}

}  // namespace tessel::graph::storage
