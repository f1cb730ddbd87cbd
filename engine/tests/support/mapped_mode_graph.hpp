#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/storage_mode.hpp"
#include "support/temp_dir.hpp"

// The bodies live in the test-support library, so that a test including this header does not include the
// container's definition or the open and save drivers.
namespace tessel::testing {

// A graph saved to a graph file and opened from it again in mapped mode, with the directory the file lies in.
struct MappedModeGraph {
  std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
  graph::dir_graph::SharedGraph graph;
};

// `graph` saved as `graph.tsl` in `dir`; a failed save throws with its text.
std::filesystem::path saved_graph_file(const graph::dir_graph::DirGraph& graph, const TempDir& dir);

// The file at `path` opened the way the front ends open it, in `mode` (none: in the mode it was saved from); a
// failed open throws with its text.
graph::dir_graph::SharedGraph open_graph_file(const std::filesystem::path& path,
                                              std::optional<graph::storage::StorageMode> mode);

// The user's road to a mapped graph: the graph saved, then the file opened in mapped mode, so that every
// column-backed node reads its data from the column files of the mapped graph's working directory.
MappedModeGraph mapped_mode_graph(const graph::dir_graph::DirGraph& graph);

}  // namespace tessel::testing
