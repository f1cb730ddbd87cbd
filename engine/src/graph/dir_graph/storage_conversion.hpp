#pragma once

#include <expected>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/storage_mode.hpp"

namespace tessel::graph::dir_graph {

// Moves the container's graph between the in-memory and the mapped forms (`storage_convert_mode`: the same
// refusals, and every node and edge index, record, column store and index of the container kept). The
// container must be held exclusively. A conversion raises the container's generation: plans chosen for one
// form are not reused on the other.
std::expected<void, std::string> convert_storage_mode(DirGraph& graph, storage::StorageMode mode);

}  // namespace tessel::graph::dir_graph
