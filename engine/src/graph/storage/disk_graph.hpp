#pragma once

#include "hashing/flat_hash.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/storage/disk/disk_graph_save.hpp"
#include "graph/storage/disk/disk_topology.hpp"
#include "graph/storage/disk/edge_property_store.hpp"
#include "graph/storage/disk/generation_rebind.hpp"
#include "graph/storage/disk/index_freshness.hpp"
#include "graph/storage/disk/record_arena.hpp"
#include "graph/storage/disk/writer_lock.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/node_record.hpp"
#include "graph/storage/scan/record_read_guard_state.hpp"
#include "graph/storage/shared_chunks.hpp"

namespace tessel::graph::storage {

// The graph of the disk backend. Which nodes and edges exist and how they connect is the mapped topology
// of a root directory's generation, with every change since its files were written in the topology's
// overlays (the mapped files are never written). The nodes' and edges' own data (ids, titles, property
// maps or column rows, edge properties) is held beside it by node slot and edge index; column-backed
// properties live in the column stores, shared between copies like those of the in-memory graph.
//
// A graph opened from a root makes its node and edge records on demand: a record is made from the mapped
// slots, endpoints and stored edge properties the first time it is read, so a graph larger than memory
// opens with none of them. With a record budget, the records made by reads beyond it are dropped again,
// oldest first, and made anew when read again; a record a write reached is kept. Every read of a record
// therefore runs under a reader guard (`read_guard`), and a dropped record is freed only once no guard
// taken before its drop is held.
//
// Shared by reference count between graph containers and snapshots; the first write through a shared
// holder works on a copy (`disk_graph_for_write`), whose arrays are mapped again from the same files.
struct DiskGraph {
  // Records of each table that reads keep made unless a front end sets otherwise: a walk over every edge
  // then holds a few hundred MiB of records at most, while the records an anchored lookup touches stay
  // made between statements far below it.
  static constexpr std::size_t kDefaultRecordBudget = std::size_t{1} << 20;
  // Records per chunk: small, so that a read of one node or edge places little room beside its record and
  // a write copies few records.
  static constexpr std::size_t kNodeRecordChunk = 64;
  static constexpr std::size_t kEdgeRecordChunk = 16;

  disk::DiskTopology topology;
  disk::DiskGenerationBinding binding;
  disk::DiskWriteState write_state;
  // Entry i belongs to node slot i (edge i); an entry of a vacant slot or removed edge is empty and is
  // never handed out.
  // Shared in chunks between copies, so that a copy for a writer costs no copy of every record. Read them
  // through `node` and `edge`, which make a record not made yet.
  SharedChunks<NodeRecord, kNodeRecordChunk> nodes;
  SharedChunks<EdgeRecord, kEdgeRecordChunk> edges;
  ColumnStoreMap column_stores;
  // The stored edge property lists of the generation the graph was opened from (never written: a change
  // goes to the edge's record), from which an edge record not made yet takes its list. Empty when the graph
  // was not opened from a root.
  disk::EdgePropertyStore stored_edge_properties;
  // Each property key of those lists, with the first edge whose list holds it: the open decodes every list
  // once and keeps this alone, so the key checks need not decode them again.
  hashing::FlatHashMap<std::uint64_t, EdgeIndex> stored_edge_property_keys;
  // A node record made from its slot is column-backed (its slot's row) when set, else it holds an empty
  // property map.
  bool node_rows_from_slots = false;
  // What the writes since the persisted property indexes were written touched (see index_freshness.hpp).
  disk::IndexFreshnessTracker index_freshness;
  // The registered readers and the dropped records they may still hold; shared with the copies.
  std::shared_ptr<disk::RecordArena> arena = std::make_shared<disk::RecordArena>();
  // How many records of each table (nodes, edges) reads may keep made; 0 keeps every record.
  std::size_t record_budget = kDefaultRecordBudget;

  // Registers a reader of the records until the guard ends.
  disk::RecordReadGuard read_guard() const { return disk::RecordReadGuard(arena); }
  // The room of the records reads made and a drop may take, with those dropped but not freed yet.
  std::size_t records_held_by_reads() const;

  // The live node's (edge's) record, or null.
  const NodeRecord* node(NodeIndex node) const;
  const EdgeRecord* edge(EdgeIndex edge) const;
  // The live node's type (none as `node` gives null): from its record when one is made (a write may have
  // changed it), else from its slot, making no record.
  std::optional<InternedKey> node_type(NodeIndex node) const noexcept;
  NodeRecord* node_mut(NodeIndex node);
  EdgeRecord* edge_mut(EdgeIndex edge);
  bool node_live(NodeIndex node) const noexcept { return node < topology.node_slot_count() && topology.node_live(node); }
  bool edge_live(EdgeIndex edge) const noexcept;

  // The node's (edge's) record as the topology and the stored edge properties hold it, into a default
  // record; a vacant slot or removed edge leaves it empty.
  void make_node_record(NodeIndex node, NodeRecord& out) const;
  void make_edge_record(EdgeIndex edge, EdgeRecord& out) const;

  // A copy for a new holder: the mapped arrays are mapped again with the access they have (or, when that
  // fails, copied onto the heap), the overlays copied, the records and the column stores shared. The copy
  // takes the writer lock of its own at its first save.
  DiskGraph copy_for_writer() const;
};

// The changes of the disk graph. Each answers exactly as the in-memory graph's operation of the same
// name does; the mapped files are never written.
NodeIndex disk_graph_add_node(DiskGraph& graph, NodeRecord record);
EdgeIndex disk_graph_add_edge(DiskGraph& graph, NodeIndex source, NodeIndex target, EdgeRecord record);
std::optional<EdgeRecord> disk_graph_remove_edge(DiskGraph& graph, EdgeIndex edge);
// The node's edges go with it; a column-backed node's row is marked absent.
std::optional<NodeRecord> disk_graph_remove_node(DiskGraph& graph, NodeIndex node);
// Saves the topology as the next generation of the graph's root and reads it from there (the save road of
// `disk::disk_graph_save_generation`, with its texts); node and edge numbers and records stay as they were.
// `completion` writes the container's files into the staging directory; `rebase`, when given, moves what
// the container serves from the graph's files onto the published generation.
std::expected<std::filesystem::path, std::string> disk_graph_save(DiskGraph& graph,
                                                                  const disk::DiskCompletionWriter& completion,
                                                                  const disk::DiskRebaseStep& rebase = {});

// A column-backed node's title, property or removal goes to its row's cell; a node with its own map
// changes the map. Nothing happens for a node that is not live.
void disk_graph_set_node_title(DiskGraph& graph, NodeIndex node, datatypes::Value title);
void disk_graph_set_node_property(DiskGraph& graph, NodeIndex node, InternedKey key, datatypes::Value value);
std::optional<datatypes::Value> disk_graph_remove_node_property(DiskGraph& graph, NodeIndex node, InternedKey key);

}  // namespace tessel::graph::storage
