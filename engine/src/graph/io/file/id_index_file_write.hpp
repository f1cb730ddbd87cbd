#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::io {

// Writes into the staged generation the id index of every type whose index is known without a build (loaded,
// or served by the file of the generation read) and holds an id for each of the type's nodes. An entry the
// file served unchanged is copied as it is; a type whose index is not known, or misses nodes (a duplicate
// id), is left out and built from its nodes when first looked up after the open. No such type: no file.
std::expected<void, std::string> write_id_index_file(const std::filesystem::path& stage,
                                                     const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::io
