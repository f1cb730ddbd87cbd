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

// Grows the list's capacity (doubling) when it is full, so that the next push cannot be refused memory.
template <typename T>
void make_room_for_one(std::vector<T>& list) {
  if (list.size() == list.capacity()) list.reserve(std::max<std::size_t>(8, 2 * list.capacity()));
}

// The room every addition or removal needs after its change: its log entry, its undo record (when the
// statement is journalled) and, for a removal, the slot it frees in the mirror. A write makes it before its
// first change, since a push refused after the change would leave the overlay, its log (which the fold-back
// replays) and the journal disagreeing.
void make_room_for_log_and_record(ForkOverlay& fork, ChangeRecordList* list, std::vector<std::uint32_t>* freed_slots) {
  if (list != nullptr) list->records.make_room();
  make_room_for_one(fork.allocation_log);
  if (freed_slots != nullptr && fork.mirror.synced) make_room_for_one(*freed_slots);
}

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
      // The moved indices are gathered apart and spliced in, which allocates nothing: a refusal leaves the
      // run and the set as they were.
      std::set<NodeIndex> moved;
      for (std::uint32_t index = node + 1; index < end; ++index) moved.insert(index);
      fork.appended_set.merge(moved);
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
  ChangeRecordList* list = list_of(fork);
  make_room_for_log_and_record(fork, list, nullptr);
  const InternedKey node_type = record.node_type;
  forked_overlay_put_node(fork, node, std::move(record));
  try {
    if (fork.removed_in_fork(node)) {
      fork.removed_nodes.reset(node);
      --fork.removed_node_count;
    } else {
      add_appended(fork, node);
    }
  } catch (...) {
    fork.node_overlay.erase(node);
    throw;
  }
  // Nothing below is refused memory but the set's note, which comes after the record: a node the statement
  // added is undone whether or not it was noted.
  fork.mirror.node_added();
  fork.allocation_log.push_back({AllocationKind::NodeAdded, node});
  if (list != nullptr) {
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
  // self-loops already met: the order in which the base's own removal frees them. Each removal is whole
  // and journalled on its own.
  std::vector<EdgeIndex> edges;
  for (Direction direction : {Direction::Outgoing, Direction::Incoming}) {
    ChainEdges chain(fork, node, direction);
    while (auto edge = chain.next()) {
      if (direction == Direction::Incoming && edge->source == node) continue;
      edges.push_back(edge->index);
    }
  }
  for (EdgeIndex edge : edges) forked_remove_edge(fork, edge, false);

  // Everything that allocates comes first, the record and the copies among them; the removal itself then
  // cannot be refused memory half way.
  ChangeRecordList* list = list_of(fork);
  std::optional<NodeRemoved> record;
  if (list != nullptr) record.emplace(node, std::make_shared<const NodeRecord>(*fork.node(node)));
  make_room_for_log_and_record(fork, list, &fork.mirror.free_nodes);
  std::optional<NodeRecord> taken;
  if (!own) taken = *fork.base->graph.node(node);
  if (!base_live) {
    remove_appended(fork, node);
  } else {
    fork.removed_nodes.set(node);
    ++fork.removed_node_count;
  }
  fork.touched_nodes.reset(node);
  if (const auto found = fork.node_overlay.find(node); found != fork.node_overlay.end()) {
    taken = std::move(found->second);
    fork.node_overlay.erase(found);
  }
  fork.mirror.node_removed(node, {});
  fork.allocation_log.push_back({AllocationKind::NodeRemoved, node});
  if (record) list->records.push_back(std::move(*record));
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
  ChangeRecordList* list = list_of(fork);
  make_room_for_log_and_record(fork, list, nullptr);
  // A set bit with no entry reads as the base's slot, so the bit may stay when what follows is refused.
  fork.touched_edges.set(edge);
  std::vector<EdgeIndex>* out = nullptr;
  std::vector<EdgeIndex>* in = nullptr;
  try {
    out = &fork.added_out[source];
    make_room_for_one(*out);
    in = &fork.added_in[target];
    make_room_for_one(*in);
    fork.added_edges.insert_or_assign(edge, AddedEdge{std::move(record), source, target});
  } catch (...) {
    // The lists this add opened leave again: an empty list never stays in its map.
    if (const auto found = fork.added_out.find(source); found != fork.added_out.end() && found->second.empty())
      fork.added_out.erase(found);
    if (const auto found = fork.added_in.find(target); found != fork.added_in.end() && found->second.empty())
      fork.added_in.erase(found);
    throw;
  }
  // Nothing below is refused memory but the set's note, which comes after the record.
  out->push_back(edge);
  in->push_back(edge);
  fork.edge_high_water = std::max<std::uint64_t>(fork.edge_high_water, std::uint64_t{edge} + 1);
  fork.mirror.edge_added();
  fork.allocation_log.push_back({AllocationKind::EdgeAdded, edge, source, target});
  if (list != nullptr) {
    push_edge_added_change_record(*list, edge);
    list->journalled_edges.insert(edge);
  }
  return edge;
}

std::optional<EdgeRecord> forked_remove_edge(ForkOverlay& fork, EdgeIndex edge, bool want_record) {
  const EdgeRecord* current = fork.edge_weight(edge);
  const auto endpoints = fork.edge_endpoints(edge);
  if (current == nullptr || !endpoints) return std::nullopt;
  const auto [source, target] = *endpoints;
  const auto added = fork.added_edges.find(edge);
  const bool base_edge = added == fork.added_edges.end();

  // The record (where the edge stands in both chains, for a rollback that must put it back there), the
  // copy handed back and the room of everything pushed after the change are made before it.
  ChangeRecordList* list = list_of(fork);
  std::optional<EdgeRemoved> journalled;
  if (list != nullptr) {
    journalled.emplace(edge, source, target, std::make_shared<const EdgeRecord>(*current),
                       chain_successor(fork, source, Direction::Outgoing, edge),
                       chain_successor(fork, target, Direction::Incoming, edge));
  }
  make_room_for_log_and_record(fork, list, &fork.mirror.free_edges);
  std::optional<EdgeRecord> record;
  if (base_edge) {
    const auto modified = fork.modified_edges.find(edge);
    if (want_record && modified == fork.modified_edges.end()) record = *current;
    fork.touched_edges.set(edge);
    fork.removed_edges.insert(edge);
    if (modified != fork.modified_edges.end()) {
      if (want_record) record = std::move(modified->second);
      fork.modified_edges.erase(modified);
    }
  } else {
    if (want_record) record = std::move(added->second.record);
    fork.added_edges.erase(added);
    unlist_added(fork.added_out, source, edge);
    unlist_added(fork.added_in, target, edge);
  }
  fork.mirror.edge_removed(edge);
  fork.allocation_log.push_back({AllocationKind::EdgeRemoved, edge});
  if (journalled) list->records.push_back(std::move(*journalled));
  return record;
}

EdgeRecord* forked_edge_weight_mut(ForkOverlay& fork, EdgeIndex edge) {
  push_forked_edge_before_image_change_record(fork, edge);
  if (const auto added = fork.added_edges.find(edge); added != fork.added_edges.end()) return &added->second.record;
  if (fork.removed_edges.contains(edge) || !fork.base->graph.edge_live(edge)) return nullptr;
  if (const auto modified = fork.modified_edges.find(edge); modified != fork.modified_edges.end()) return &modified->second;
  // Copied before it goes in: an entry whose copy was refused would read as an empty record.
  EdgeRecord copy = *fork.base->graph.edge(edge);
  fork.touched_edges.set(edge);
  return &fork.modified_edges.try_emplace(edge, std::move(copy)).first->second;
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
  // One before-image per row and statement, as on an unforked graph.
  if (!list->first_change_of_node(node)) return;
  const auto found = fork.column_stores.find(record->node_type);
  if (found == fork.column_stores.end() || found->second == nullptr) return;
  push_column_snapshot(*found->second, *list, record->node_type, row->row, overrides);
}

}  // namespace tessel::graph::storage
