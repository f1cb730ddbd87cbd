#pragma once

#include "hashing/flat_hash.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "graph/storage/disk/disk_topology.hpp"
#include "graph/storage/disk/edge_compaction.hpp"
#include "graph/storage/disk/edge_property_store.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/mapped/io_error.hpp"

// The disk graph's edge records on disk: their property lists are the edge property store of a graph
// directory's "seg_000", whose sizes the directory's metadata record states; connection types come from the
// topology.
namespace tessel::graph::storage {

struct DiskGraph;

// Writes the property lists of the graph's live edges as the edge property files of `graph_dir`'s "seg_000"
// (every edge number up to the topology's next one; a removed edge has none) and records their sizes in
// the directory's metadata record, which the topology's save has already written.
std::expected<void, mapped::IoError> disk_graph_write_edge_properties(const DiskGraph& graph,
                                                              const std::filesystem::path& graph_dir);

// Writes the property lists of the graph's live edges under their new numbers into `directory` (the edge
// property files of a data directory) and opens the store they make: new edge i holds the list of the old
// edge the renumbering gave i. The graph is only read.
std::expected<disk::EdgePropertyStore, mapped::IoError> disk_graph_write_renumbered_edge_properties(
    const DiskGraph& graph, const disk::EdgeRenumbering& renumbering, const std::filesystem::path& directory);

// The stored edge property lists of a topology opened from `graph_dir`, each live edge's list decoded once so
// that a generation holding one that does not decode is refused, with an error naming the heap file and the
// edge; nothing decoded is kept but each property key with the first edge whose list holds it.
struct StoredEdgeProperties {
  disk::EdgePropertyStore store;
  hashing::FlatHashMap<std::uint64_t, EdgeIndex> first_edge_of_key;
};
std::expected<StoredEdgeProperties, mapped::IoError> disk_graph_open_edge_properties(const disk::DiskTopology& topology,
                                                                                   const std::filesystem::path& graph_dir);

}  // namespace tessel::graph::storage
