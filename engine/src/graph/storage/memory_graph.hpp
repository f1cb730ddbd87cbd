#pragma once

#include "hashing/flat_hash.hpp"

#include <memory>
#include <optional>

#include "graph/storage/change_record_list.hpp"
#include "graph/storage/column_store_map.hpp"
#include "graph/storage/guarded_cache.hpp"
#include "graph/storage/node_key_hashes.hpp"
#include "graph/storage/node_record.hpp"
#include "graph/storage/peer_count_table.hpp"
#include "graph/storage/slot_mirror.hpp"
#include "graph/storage/stable_graph.hpp"

namespace tessel::graph::storage {

using PeerCountCache = GuardedCache<InternedKey, PeerCountTable>;

// A connection type and the node type of the peers its counts are narrowed to.
struct LabelledPeerCountKey {
  InternedKey connection_type;
  InternedKey peer_type;
  bool operator==(const LabelledPeerCountKey&) const = default;
};
struct LabelledPeerCountKeyHash {
  std::size_t operator()(const LabelledPeerCountKey& key) const noexcept {
    return static_cast<std::size_t>((key.connection_type.value * 0x9E3779B97F4A7C15ULL) ^ key.peer_type.value);
  }
};
using LabelledPeerCountCache = GuardedCache<LabelledPeerCountKey, PeerCountTable, LabelledPeerCountKeyHash>;

// The graph of the in-memory backend, shared by reference count between graph containers and snapshots and
// copied on the first write through a shared holder. A copy shares the column stores and starts with empty
// caches.
struct MemoryGraph {
  StableGraph graph;
  SlotMirror slot_mirror;
  ColumnStoreMap column_stores;
  // Filled by readers under its own lock, so it may change while the graph is shared.
  mutable PeerCountCache peer_counts;
  // The same counts narrowed to peers of one node type; emptied with the peer counts. A node keeps its type
  // for its life, so only the changes that empty those can change these.
  mutable LabelledPeerCountCache labelled_peer_counts;
  // Filled by readers like the peer counts; each entry carries what proves it fresh (see NodeKeyHashes), so
  // writes need not empty it.
  mutable NodeKeyHashCache node_key_hashes;
  // The undo journal while a statement that can roll back runs; none otherwise.
  std::optional<ChangeRecordList> change_records;
};

// A new in-memory graph around existing slots. The mirror lists start empty, so the graph counts as synced
// only when neither array has a vacant slot.
std::shared_ptr<MemoryGraph> wrap_stable_graph(StableGraph graph);

// The in-memory graph of a decoded saved topology. When neither slot array ends in vacant slots, the mirror
// lists every vacant slot in ascending order and is synced (the decoder frees vacant slots in ascending order,
// so the highest is reused first); otherwise the mirror is left empty and not synced. The slots are scanned
// in ranges on up to `threads` threads.
std::shared_ptr<MemoryGraph> memory_graph_from_topology(StableGraph graph, unsigned threads = 1);

// Empties the peer-count cache (after any change to the edges).
void clear_storage_cache(MemoryGraph& graph);

// The graph-level steps of removing an edge or a node (with every edge it has): the peer-count cache is
// emptied and, while the mirror is synced, the freed slots are pushed in the order the graph will reuse
// them. None for an index past the end or a vacant slot, and nothing changes then.
// With a change-record list a removed edge is journalled; a removed node journals each of its edges first
// (one removal at a time, so rollback can put them back slot by slot), then the node, then the absent mark
// of its column row.
std::optional<EdgeRecord> memory_graph_remove_edge(MemoryGraph& graph, EdgeIndex edge);
std::optional<NodeRecord> memory_graph_remove_node(MemoryGraph& graph, NodeIndex node);
// Removal without journal and without touching the column row: how rollback takes back a node it added
// (the row itself is cut off by the row record undone next).
std::optional<NodeRecord> memory_graph_unlink_node(MemoryGraph& graph, NodeIndex node);

// The type's store made unique for writing; null when the type has none. Every write to a store goes
// through it, so a store shared with another graph (or a fork's base) is copied first.
column_store::ColumnStore* column_store_for_write(ColumnStoreMap& stores, InternedKey node_type);
// Marks a removed column-backed node's row absent in its type's store (when the type has one) and journals
// the mark after the node's own record.
void mark_removed_row_absent(ColumnStoreMap& stores, ChangeRecordList* list, const NodeRecord& removed);

}  // namespace tessel::graph::storage
