#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/disk/disk_graph_create.hpp"

namespace tessel::graph::dir_graph {

// The graph in disk mode: its nodes and edges written into a new disk graph at `root` (node and edge
// numbers kept), everything else of the container (schemas, indexes, names, catalog) carried over as it
// is, but the BM25 text indexes, which a disk root neither keeps nor builds. The graph given stays as it
// was. Texts: those of `storage::disk_graph_create_from`.
std::expected<DirGraph, std::string> disk_mode_copy(const DirGraph& graph, const std::filesystem::path& root,
                                                    storage::disk::ExistingRoot existing);

// An empty graph (`DirGraph::new_empty()`) in disk mode at `root`, on the heap. Texts: those of
// `disk_mode_copy`.
std::expected<SharedGraph, std::string> new_empty_disk_mode_graph(const std::filesystem::path& root,
                                                                  storage::disk::ExistingRoot existing);

}  // namespace tessel::graph::dir_graph
