/*
 * Renumbers a disk graph's edges without gaps in two phases. The compacted topology and the
 * property lists under their new numbers are first written to the working directory while the
 * graph still uses the old numbers; only then are topology, stored lists, key map and record table
 * replaced together, since all four are indexed by or refer to edge numbers.
 */
#include "graph/storage/disk_graph_compaction.hpp"

#include <cstdlib>
#include <iostream>
#include <string_view>
#include <utility>

#include "graph/storage/disk_graph.hpp"
#include "graph/storage/disk_graph_edge_files.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::storage {
namespace {

// The value's meaning is not looked at, so 0 turns the output on too; a value that is not valid
// UTF-8 counts as unset.
bool build_debug_on() {
  const char* value = std::getenv("TESSEL_BUILD_DEBUG");
  return value != nullptr && text::is_valid_utf8(std::string_view(value));
}

}  // namespace

std::expected<disk::EdgeRenumbering, std::string> disk_graph_compact_edges(DiskGraph& graph) {
  disk::DiskTopology& topology = graph.topology;
  const bool debug = build_debug_on();
  if (debug) {
    const std::uint64_t overflow = disk::overflow_edge_count(topology);
    // The counts are unsigned: 10 edges with 3 in overflow give 7, and an overflow above the total
    // gives 0 instead of wrapping.
    const std::uint64_t csr = topology.edge_count > overflow ? topology.edge_count - overflow : 0;
    std::cerr << "Compacting: " << csr << " CSR edges + " << overflow << " overflow edges\n";
  }
  // Must succeed before working_dir is dereferenced below.
  if (auto prepared = disk::disk_prepare_write(graph.write_state); !prepared) return std::unexpected(prepared.error().message);
  auto compacted = disk::disk_topology_compact_edges(topology, graph.write_state.working_dir->path());
  if (!compacted) return std::unexpected(compacted.error().message);
  // Written and opened before anything of the graph changes: a failure here leaves it reading as before.
  auto properties = disk_graph_write_renumbered_edge_properties(graph, compacted->renumbering, compacted->data_dir);
  // The last exit with an error; the steps after it only replace members in memory.
  if (!properties) return std::unexpected(properties.error().message);

  disk::EdgeRenumbering renumbering = std::move(compacted->renumbering);
  hashing::FlatHashMap<std::uint64_t, EdgeIndex> keys;
  for (const auto& [key, edge] : graph.stored_edge_property_keys) {
    if (edge < renumbering.old_slots() && renumbering.new_slot[edge] != disk::kNoIndex) keys.emplace(key, renumbering.new_slot[edge]);
  }
  disk::disk_topology_install_compacted(topology, std::move(compacted->topology));
  // A made record's list was written in preference to its stored bytes, so dropping the old
  // records below loses no property change.
  graph.stored_edge_properties = std::move(*properties);
  graph.stored_edge_property_keys = std::move(keys);
  // A fresh table: the records of the old numbering stay with any holder that shares them.
  graph.edges = SharedChunks<EdgeRecord, DiskGraph::kEdgeRecordChunk>::unbuilt(renumbering.kept);
  if (debug) {
    std::cerr << "Compaction done: " << renumbering.kept << " live edges (removed "
              << renumbering.old_slots() - renumbering.kept << " tombstoned)\n";
  }
  return renumbering;
}

}  // namespace tessel::graph::storage
