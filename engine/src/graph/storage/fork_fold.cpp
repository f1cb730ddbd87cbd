/*
 * Folds a copy-on-write overlay back into a plain in-memory graph and picks the storage a writer
 * may change. forked_apply_overlay is the centre: it dry-runs the allocation log, replays it so
 * that slots land at the overlay's indices, then moves records and column stores in. The functions
 * after it decide whether to fold into the base or into a copy by asking how many holders share
 * the fork and its base, so an extra shared_ptr held across a call rules out folding in place.
 */
#include "graph/storage/fork_fold.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "error/internal_fault.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/mapped_graph.hpp"
#include "graph/storage/slot_ends.hpp"

namespace tessel::graph::storage {
namespace {

constexpr const char* kMirrorSentence =
    ": the slot mirror disagrees with the stable graph (see storage slot_mirror)";

std::string predicted(std::optional<std::uint32_t> index) {
  return index ? std::to_string(*index) : std::string("no index (the target's slot mirror is not synced)");
}

// Steps that change nothing: every appended node has a record, and the target's own mirror predicts every
// index the log hands out.
std::expected<void, std::string> check_fold(const ForkOverlay& fork, const MemoryGraph& target) {
  // The run is half-open and may lie between members of the set: run 10 to 13 with set {3, 20}
  // gathers 3, 20, 10, 11, 12. Sorting makes the error name the lowest node without a record.
  std::vector<NodeIndex> appended(fork.appended_set.begin(), fork.appended_set.end());
  for (std::uint32_t n = fork.appended_run_start; n < fork.appended_run_end; ++n) appended.push_back(n);
  std::sort(appended.begin(), appended.end());
  for (NodeIndex node : appended) {
    if (!fork.touched_nodes.test(node)) {
      return std::unexpected("appended node " + std::to_string(node) + " has no weight in the overlay");
    }
  }
  SlotMirror dry = target.slot_mirror;
  std::size_t next_node = stable_graph_node_end(target.graph);
  std::size_t next_edge = stable_graph_edge_end(target.graph);
  for (const AllocationLogEntry& entry : fork.allocation_log) {
    switch (entry.kind) {
      case AllocationKind::NodeAdded:
      case AllocationKind::EdgeAdded: {
        const bool node = entry.kind == AllocationKind::NodeAdded;
        std::vector<std::uint32_t>& free = node ? dry.free_nodes : dry.free_edges;
        std::size_t& next = node ? next_node : next_edge;
        std::optional<std::uint32_t> would;
        // Freed slots are reused last in, first out, then the end is extended: with {4, 7} free
        // and `next` at 10, four adds must be logged as 7, 4, 10, 11. An unsynced mirror predicts
        // nothing, so any add fails the check, while a log of removals alone passes.
        if (dry.synced) would = free.empty() ? static_cast<std::uint32_t>(next) : free.back();
        if (!would || *would != entry.index) {
          return std::unexpected(std::string("the overlay handed out ") + (node ? "node " : "edge ") +
                                 std::to_string(entry.index) + ", but the fold target would allocate " +
                                 predicted(would));
        }
        if (!free.empty()) free.pop_back();
        next = std::max<std::size_t>(next, std::size_t{entry.index} + 1);
        break;
      }
      case AllocationKind::NodeRemoved:
        if (dry.synced) dry.free_nodes.push_back(entry.index);
        break;
      case AllocationKind::EdgeRemoved:
        if (dry.synced) dry.free_edges.push_back(entry.index);
        break;
    }
  }
  return {};
}

// Replays the log on the target with placeholder records.
std::expected<void, std::string> replay(const ForkOverlay& fork, MemoryGraph& target) {
  StableGraph& graph = target.graph;
  for (std::size_t i = 0; i < fork.allocation_log.size(); ++i) {
    const AllocationLogEntry& entry = fork.allocation_log[i];
    std::optional<std::string> failure;
    switch (entry.kind) {
      case AllocationKind::NodeAdded: {
        // The real record stays in the overlay until the whole replay has succeeded, so undoing an
        // addition loses no data.
        const NodeIndex got = graph.add_node(NodeRecord{});
        if (got != entry.index) {
          graph.remove_node(got);
          failure = "fold-back allocated node " + std::to_string(got) + " where the overlay handed out " +
                    std::to_string(entry.index) + kMirrorSentence;
        } else {
          target.slot_mirror.node_added();
        }
        break;
      }
      case AllocationKind::EdgeAdded: {
        const EdgeIndex got = graph.add_edge(entry.source, entry.target, EdgeRecord{});
        if (got != entry.index) {
          graph.remove_edge(got);
          failure = "fold-back allocated edge " + std::to_string(got) + " where the overlay handed out " +
                    std::to_string(entry.index) + kMirrorSentence;
        } else {
          target.slot_mirror.edge_added();
        }
        break;
      }
      case AllocationKind::NodeRemoved:
        graph.remove_node(entry.index);
        // forked_remove_node logs the removal of the node's edges before its own, so they have
        // been replayed by now.
        target.slot_mirror.node_removed(entry.index, {});
        break;
      case AllocationKind::EdgeRemoved:
        graph.remove_edge(entry.index);
        target.slot_mirror.edge_removed(entry.index);
        break;
    }
    if (!failure) continue;
    // The replay keeps no copy of what a removal takes out of the graph, so a single replayed
    // removal rules out the undo.
    for (std::size_t j = 0; j < i; ++j) {
      const AllocationKind kind = fork.allocation_log[j].kind;
      if (kind == AllocationKind::NodeRemoved || kind == AllocationKind::EdgeRemoved) {
        error::raise_internal_fault(*failure + "; a removal had already been replayed, so the base cannot be restored");
      }
    }
    // Undone newest first, an edge goes before the endpoints added ahead of it, and reused slots
    // are freed in their old order: with {4, 7} free, the adds took 7 then 4, so 4 is freed first
    // and 7 last.
    for (std::size_t j = i; j > 0; --j) {
      const AllocationLogEntry& undone = fork.allocation_log[j - 1];
      if (undone.kind == AllocationKind::NodeAdded) {
        graph.remove_node(undone.index);
        target.slot_mirror.node_removed(undone.index, {});
      } else {
        graph.remove_edge(undone.index);
        target.slot_mirror.edge_removed(undone.index);
      }
    }
    return std::unexpected(*failure);
  }
  return {};
}

// Flat copies of the segmented stores of the map, by node type; the map's own stores are left as they are.
std::vector<std::pair<InternedKey, std::shared_ptr<column_store::ColumnStore>>> flattened_stores(
    const ColumnStoreMap& stores) {
  std::vector<std::pair<InternedKey, std::shared_ptr<column_store::ColumnStore>>> flat;
  for (const auto& [type, store] : stores) {
    if (store == nullptr || store->mapped_base != nullptr || store->next == nullptr) continue;
    // Held twice here, the store is copied before it is flattened.
    std::shared_ptr<column_store::ColumnStore> copy = store;
    column_store::make_unique_segment(copy).flatten();
    flat.emplace_back(type, std::move(copy));
  }
  return flat;
}

// An upper bound: an addition that will reuse a freed slot is counted like one that needs a new
// slot, and removals are not subtracted.
void reserve_added_slots(const ForkOverlay& fork, StableGraph& graph) {
  std::size_t nodes = 0;
  std::size_t edges = 0;
  for (const AllocationLogEntry& entry : fork.allocation_log) {
    nodes += entry.kind == AllocationKind::NodeAdded ? 1 : 0;
    edges += entry.kind == AllocationKind::EdgeAdded ? 1 : 0;
  }
  graph.reserve(graph.node_slot_count() + nodes, graph.edge_slot_count() + edges);
}

}  // namespace

// The copy keeps the same base and replaces the handle, which owns the overlay behind the returned
// pointer. A caller that needs the change records after a copy must carry them over itself.
ForkOverlay* storage_fork_for_write(GraphBackend& backend) {
  std::shared_ptr<ForkOverlay>* fork = backend.innermost_for_write().fork_handle();
  if (fork == nullptr) return nullptr;
  if (fork->use_count() > 1) *fork = std::make_shared<ForkOverlay>((*fork)->copy_for_holder());
  return fork->get();
}

std::expected<void, std::string> forked_apply_overlay(ForkOverlay& fork, MemoryGraph& target) {
  if (auto checked = check_fold(fork, target); !checked) return checked;
  // What can be refused memory comes before the fold changes the target or takes anything from the fork:
  // the flat copies of segmented column stores, and room for every slot the log adds. A refusal then
  // leaves both as they were, so that a fork folded in place, or moved out to be folded, can stay a fork.
  const std::vector<std::pair<InternedKey, std::shared_ptr<column_store::ColumnStore>>> flat_stores =
      flattened_stores(fork.column_stores);
  reserve_added_slots(fork, target.graph);
  if (auto replayed = replay(fork, target); !replayed) return replayed;

  bool edges_changed = !fork.modified_edges.empty();
  for (const AllocationLogEntry& entry : fork.allocation_log) {
    edges_changed = edges_changed || entry.kind == AllocationKind::EdgeAdded || entry.kind == AllocationKind::EdgeRemoved;
  }
  fork.touched_nodes.clear();
  for (auto& [node, record] : fork.node_overlay) {
    // Added nodes trade their placeholder for the real record here, and changed base nodes their
    // old record for the new one. A node added and later removed has no entry left, since
    // forked_remove_node erases it.
    if (NodeRecord* slot = target.graph.node_mut(node)) *slot = std::move(record);
  }
  for (auto& [edge, added] : fork.added_edges) {
    if (EdgeRecord* slot = target.graph.edge_mut(edge)) *slot = std::move(added.record);
  }
  for (auto& [edge, record] : fork.modified_edges) {
    if (EdgeRecord* slot = target.graph.edge_mut(edge)) *slot = std::move(record);
  }
  fork.node_overlay.clear();
  fork.removed_nodes.clear();
  fork.touched_edges.clear();
  fork.added_edges.clear();
  fork.added_out.clear();
  fork.added_in.clear();
  fork.removed_edges.clear();
  fork.modified_edges.clear();
  fork.edge_high_water = 0;
  fork.allocation_log.clear();
  fork.appended_run_start = fork.appended_run_end = 0;
  fork.appended_set.clear();
  fork.removed_node_count = 0;
  if (edges_changed) clear_storage_cache(target);

  target.column_stores = std::move(fork.column_stores);
  fork.column_stores.clear();
  // The lookup cannot miss: the types were gathered from this same map, and the replay does not
  // touch it.
  for (const auto& [type, store] : flat_stores) target.column_stores.find(type)->second = store;
  // A moved-from optional would still hold a list, so the exchange is what leaves the fork with
  // none.
  target.change_records = std::exchange(fork.change_records, std::nullopt);
  return {};
}

std::expected<std::shared_ptr<MemoryGraph>, std::string> fork_flattened_copy(const ForkOverlay& fork) {
  // Folding empties the overlay it is given, hence the working copy. It carries no change records,
  // so the returned graph has none until the caller sets them.
  ForkOverlay working = fork.copy_for_holder();
  auto copy = std::make_shared<MemoryGraph>(*fork.base);
  if (auto applied = forked_apply_overlay(working, *copy); !applied) return std::unexpected(applied.error());
  return copy;
}

void storage_collapse_fork_if_unique(GraphBackend& backend) {
  GraphBackend& storage = backend.innermost_for_write();
  std::shared_ptr<ForkOverlay>* fork = storage.fork_handle();
  // Both counts matter: a second holder of the fork would see its overlay emptied, and a second
  // holder of the base would see the graph change under it.
  if (fork == nullptr || fork->use_count() != 1 || (*fork)->base.use_count() != 1) return;
  std::shared_ptr<MemoryGraph> base = (*fork)->base;
  if (!forked_apply_overlay(**fork, *base)) return;
  storage = GraphBackend(std::move(base));
}

void flatten_fork(GraphBackend& backend) {
  storage_collapse_fork_if_unique(backend);
  GraphBackend& storage = backend.innermost_for_write();
  std::shared_ptr<ForkOverlay>* fork = storage.fork_handle();
  if (fork == nullptr) return;
  // A fork shared with another holder is folded from a copy, so the other holder keeps its overlay.
  const bool sole = fork->use_count() == 1;
  // Moving a sole fork out takes its change records along into the folded graph; a copy made from
  // a shared one starts without them.
  ForkOverlay own = sole ? std::move(**fork) : (*fork)->copy_for_holder();
  // A sole fork is moved out to be folded and goes back when the fold fails or is refused memory (the copy
  // of the base, or what the fold allocates before it takes the overlay apart).
  std::shared_ptr<MemoryGraph> copy;
  std::expected<void, std::string> applied;
  try {
    copy = std::make_shared<MemoryGraph>(*own.base);
    applied = forked_apply_overlay(own, *copy);
  } catch (...) {
    if (sole) **fork = std::move(own);
    throw;
  }
  if (!applied) {
    if (sole) **fork = std::move(own);
    error::raise_internal_fault("cannot collapse the copy-on-write overlay: " + applied.error() +
                                "; the overlay is left intact (see storage/forked)");
  }
  storage = GraphBackend(std::move(copy));
}

// The cases run in order: a successful collapse leaves an in-memory graph with one holder, which
// none of the later branches then replaces.
void storage_make_unique_for_writer(GraphBackend& backend) {
  storage_collapse_fork_if_unique(backend);
  GraphBackend& storage = backend.innermost_for_write();
  // A mapped graph is never forked: a writer sharing it gets a whole copy (its column files stay shared).
  if (std::shared_ptr<MappedGraph>* mapped = storage.mapped_handle(); mapped != nullptr && mapped->use_count() > 1) {
    *mapped = std::make_shared<MappedGraph>(**mapped);
    return;
  }
  if (std::shared_ptr<MemoryGraph>* memory = storage.memory_handle(); memory != nullptr && memory->use_count() > 1) {
    // forked_add_node and forked_add_edge take their indices from the mirror and fault on an
    // unsynced one, so such a graph is copied whole.
    if (!(*memory)->slot_mirror.synced) {
      storage = GraphBackend(std::make_shared<MemoryGraph>(**memory));
      return;
    }
    auto fork = std::make_shared<ForkOverlay>(*memory);
    // The constructor takes the base, its mirror and its column stores but not this list; without
    // the handover, writes to the fork would go unjournalled.
    fork->change_records = (*memory)->change_records;
    storage = GraphBackend(std::move(fork));
    return;
  }
  std::shared_ptr<ForkOverlay>* fork = storage.fork_handle();
  if (fork == nullptr || fork->use_count() == 1) return;
  const ForkOverlay& shared = **fork;
  // With divisor 16, a base of 160,000 nodes and edges sets the limit at 10,000, while 32,000
  // gives 2,000, lifted to the floor of 4,096. A failed flat copy falls through to the overlay
  // copy.
  if (shared.overlay_size() > fork_fold_threshold(shared, 16)) {
    if (auto flat = fork_flattened_copy(shared)) {
      (*flat)->change_records = shared.change_records;
      storage = GraphBackend(std::move(*flat));
      return;
    }
  }
  auto copy = std::make_shared<ForkOverlay>(shared.copy_for_holder());
  copy->change_records = shared.change_records;
  *fork = std::move(copy);
}

// The comparison is strict, so an overlay exactly at the threshold stays. Folding may copy the
// whole base when another holder shares it.
void fold_fork_when_large(GraphBackend& backend) {
  const ForkOverlay* fork = backend.fork();
  if (fork != nullptr && fork->overlay_size() > fork_fold_threshold(*fork)) flatten_fork(backend);
}

}  // namespace tessel::graph::storage
