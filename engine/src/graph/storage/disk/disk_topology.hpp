#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "graph/storage/disk/disk_records.hpp"
#include "graph/storage/disk/segment_manifest.hpp"
#include "graph/storage/mapped/mmap_or_vec.hpp"

// The topology of a disk graph: node slots, edge endpoints and the CSR adjacency in both directions, mapped
// from the array files of a data directory, under in-memory overlays that hold every change made since
// the files were written. Reads consult the overlays first; an overlay is probed only when it is not
// empty, so an unchanged graph reads straight from its mappings. The mapped files are never written: a
// change lives in the overlays until a CSR build writes new files.
namespace tessel::graph::storage::disk {

using mapped::MmapOrVec;

struct DiskTopology {
  MmapOrVec<NodeSlot> node_slots;
  MmapOrVec<std::uint64_t> out_offsets;
  MmapOrVec<CsrEntry> out_edges;
  MmapOrVec<std::uint64_t> in_offsets;
  MmapOrVec<CsrEntry> in_edges;
  MmapOrVec<EdgeEndpoints> edge_endpoints;

  // The complete edge table a CSR build turns into new arrays: entry i becomes edge i.
  MmapOrVec<EdgeEndpoints> pending_edges;

  std::vector<NodeSlot> appended_nodes;         // node indices from node_slots.len() on
  std::vector<std::uint32_t> free_node_slots;   // most recently freed last
  std::vector<EdgeEndpoints> appended_edges;    // edge indices from edge_endpoints.len() on
  std::vector<std::uint32_t> free_edge_slots;   // removal order; edge indices are never reused
  hashing::FlatHashMap<std::uint32_t, NodeSlot> changed_node_slots;  // over base slots only
  hashing::FlatHashSet<std::uint32_t> removed_edges;
  // Adjacency of edges added after the CSR was built, in insertion order.
  hashing::FlatHashMap<std::uint32_t, std::vector<CsrEntry>> overflow_out;
  hashing::FlatHashMap<std::uint32_t, std::vector<CsrEntry>> overflow_in;

  // The segments the graph directory's manifest lists; empty for a graph never saved.
  std::vector<SegmentSummary> segments;

  std::uint64_t node_count = 0;
  std::uint64_t edge_count = 0;
  std::uint32_t next_edge_idx = 0;
  std::uint32_t sealed_nodes_bound = 0;
  bool csr_sorted_by_type = false;  // each node's CSR range is in ascending connection-type order
  bool has_tombstones = false;      // a node or edge was removed since the arrays were written
  // The base arrays are exactly those of the segments listed, as read from the graph directory; a CSR
  // build replaces them with arrays no segment holds.
  bool base_is_segments = false;
  // The arrays and the segment list were opened as the save that wrote them listed them: nothing has
  // written them since, so what the list's summaries state of the edges holds for the base arrays.
  bool base_as_saved = false;

  // The base arrays are still as saved (base_as_saved) and nothing overlays them: what the segment list's
  // summaries state of the slots and edges holds for the graph.
  bool as_saved() const {
    return base_as_saved && base_is_segments && !has_tombstones && appended_nodes.empty() && changed_node_slots.empty() &&
           appended_edges.empty() && removed_edges.empty() && pending_edges.len() == 0 && overflow_out.empty() &&
           overflow_in.empty();
  }

  std::uint64_t node_slot_count() const { return node_slots.len() + appended_nodes.size(); }
  std::uint64_t edge_slot_count() const { return edge_endpoints.len() + appended_edges.size(); }

  // A slot past the end reads as all zeros (not live).
  NodeSlot node_slot(std::uint32_t node) const;
  bool node_live(std::uint32_t node) const { return node_slot(node).live(); }
  // The removed form for a removed edge; `edge` must be below edge_slot_count().
  EdgeEndpoints endpoints(std::uint32_t edge) const;
  bool edge_removed(std::uint32_t edge) const;

  // The live edges of a node in one direction (of one connection type when given): the CSR range first,
  // then the overflow list, each in stored order.
  std::vector<DiskEdgeRef> edges_directed(std::uint32_t node, DiskDirection direction,
                                          std::optional<std::uint64_t> connection_type = std::nullopt) const;
  // The same walk one edge at a time, without allocating.
  DiskEdgeCursor edge_cursor(std::uint32_t node, DiskDirection direction,
                             std::optional<std::uint64_t> connection_type = std::nullopt) const;
  std::optional<DiskEdgeRef> next_edge(DiskEdgeCursor& cursor) const;
  // Peers of every non-empty entry of a direction; a removed edge still in the CSR is listed until the
  // next build.
  std::vector<std::uint32_t> peers_directed(std::uint32_t node, DiskDirection direction) const;
  // Outgoing then incoming peers; a self-loop gives the node twice.
  std::vector<std::uint32_t> neighbors(std::uint32_t node) const;
  std::uint64_t count_incident_edges(std::uint32_t node, DiskDirection direction,
                                     std::optional<std::uint64_t> connection_type,
                                     std::optional<std::uint64_t> peer_node_type, bool exclude_self_loops) const;
  // Live nodes ascending; live edges ascending by index.
  std::vector<std::uint32_t> node_indices() const;
  std::vector<DiskEdgeRef> edge_references() const;

  // Changes: held in the overlays, never written to the mapped files. A new node takes the most recently
  // freed slot when there is one; edge indices are never reused.
  std::uint32_t add_node(std::uint64_t node_type, std::uint32_t row);
  bool remove_node(std::uint32_t node);  // the node's live edges go with it
  std::uint32_t add_edge(std::uint32_t source, std::uint32_t target, std::uint64_t connection_type);
  bool remove_edge(std::uint32_t edge);
  // Points a live node's slot at another row of its type's column store; nothing for a node not live or
  // already at that row.
  void set_node_row(std::uint32_t node, std::uint32_t row);

  // An error naming the first array file another process truncated under its mapping.
  std::expected<void, mapped::IoError> check_intact() const;

 private:
  // Writes a slot below node_slot_count(): the overlay for a base slot, in place for an appended one.
  void set_node_slot(std::uint32_t node, NodeSlot slot);
  // [begin, end) of a node's CSR range, narrowed to a connection type when the ranges are sorted by type;
  // `narrowed` tells whether the entries still need their type checked.
  struct BaseRange {
    std::uint64_t begin = 0, end = 0;
    bool narrowed = false;
  };
  BaseRange base_range(std::uint32_t node, DiskDirection direction, std::optional<std::uint64_t> connection_type) const;
  std::uint64_t entry_connection_type(const MmapOrVec<CsrEntry>& edges, std::uint64_t position) const;
  const std::vector<CsrEntry>* overflow_list(std::uint32_t node, DiskDirection direction) const;
};

}  // namespace tessel::graph::storage::disk
