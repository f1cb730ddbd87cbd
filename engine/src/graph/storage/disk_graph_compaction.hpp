#pragma once

#include <expected>
#include <string>

#include "graph/storage/disk/edge_compaction.hpp"

// The disk graph's edges renumbered densely before a whole save (see disk/edge_compaction.hpp), with what
// the graph keeps by edge number beside its topology: the stored property lists and the records made from
// them.
namespace tessel::graph::storage {

struct DiskGraph;

// Compacts the graph's edges in its writer's working directory and moves every kept edge's property list
// to its new number, in a store written beside the compacted arrays; the records are made again from
// there. With TESSEL_BUILD_DEBUG set, a line "Compacting: ..." goes to standard error before and
// "Compaction done: ..." after. On failure (its error text) the graph is as it was; the generations of its
// root are never written.
std::expected<disk::EdgeRenumbering, std::string> disk_graph_compact_edges(DiskGraph& graph);

}  // namespace tessel::graph::storage
