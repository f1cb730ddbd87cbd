#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "graph/storage/backend.hpp"
#include "graph/storage/disk/disk_graph_create.hpp"

namespace tessel::graph::storage {

struct DiskGraph;

// Writes the nodes and edges of a graph held in memory into a new disk graph at `root` and answers the
// disk graph, which then reads its topology from the generation it published (mapped read-only) and holds
// the records beside it. Node and edge numbers are kept: a vacant slot of the source stays vacant (its
// number is handed out again first, the highest first), a vacant edge slot stays a removed edge. The
// column stores are shared with the source. Texts: those of `disk_graph_create` and of
// `disk_graph_save_generation`, and "Failed to create disk graph at '<root>': the graph is not held in
// memory" for a source of another kind.
std::expected<std::shared_ptr<DiskGraph>, std::string> disk_graph_create_from(const GraphBackend& source,
                                                                             const std::filesystem::path& root,
                                                                             disk::ExistingRoot existing);

}  // namespace tessel::graph::storage
