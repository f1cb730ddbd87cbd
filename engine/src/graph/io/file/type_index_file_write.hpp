#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::io {

// Writes the graph's node type index into the staged generation as its `type_indices.bin`. An index that is
// still exactly the file the open mapped gives the stage that file (kept when the stage already shares it,
// else a hard link) instead of writing it again.
std::expected<void, std::string> write_type_index_file(const std::filesystem::path& stage,
                                                       const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::io
