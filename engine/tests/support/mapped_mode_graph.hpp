#pragma once

#include <memory>
#include <stdexcept>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/engine/storage_modes.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/storage/storage_mode.hpp"
#include "support/temp_dir.hpp"

namespace tessel::testing {

// A graph saved to a graph file and opened from it again in mapped mode, with the directory the file lies in.
struct MappedModeGraph {
  std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
  graph::dir_graph::SharedGraph graph;
};

inline std::filesystem::path saved_graph_file(const graph::dir_graph::DirGraph& graph, const TempDir& dir) {
  auto shared = std::make_shared<graph::dir_graph::DirGraph>(graph);
  const auto path = dir.path() / "graph.tsl";
  if (auto saved = graph::io::save_graph_to_path(shared, path); !saved) throw std::runtime_error(saved.error().message);
  return path;
}

// The file at `path` opened the way the front ends open it, in `mode` (none: in the mode it was saved from); a
// failed open throws with its text.
inline graph::dir_graph::SharedGraph open_graph_file(const std::filesystem::path& path,
                                                     std::optional<graph::storage::StorageMode> mode) {
  using graph::engine::StorageMode;
  auto opened = !mode ? graph::engine::open_graph(path)
                      : graph::engine::open_graph_in_mode(path, *mode == graph::storage::StorageMode::Mapped ? StorageMode::mapped
                                                                : *mode == graph::storage::StorageMode::Disk ? StorageMode::disk
                                                                                                              : StorageMode::memory);
  if (!opened) throw std::runtime_error(opened.error());
  return std::move(*opened);
}

// The user's road to a mapped graph: the graph saved, then the file opened in mapped mode, so that every
// column-backed node reads its data from the column files of the mapped graph's working directory.
inline MappedModeGraph mapped_mode_graph(const graph::dir_graph::DirGraph& graph) {
  MappedModeGraph out;
  out.graph = open_graph_file(saved_graph_file(graph, *out.dir), graph::storage::StorageMode::Mapped);
  return out;
}

}  // namespace tessel::testing
