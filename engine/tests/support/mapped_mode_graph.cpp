/*
 * Takes a graph to a file and back: `mapped_mode_graph` saves a copy into a fresh temporary
 * directory and opens that file in mapped mode. A failed save or open ends in a
 * `std::runtime_error`.
 */
#include "support/mapped_mode_graph.hpp"

#include <stdexcept>
#include <utility>

#include "graph/engine/graphs.hpp"
#include "graph/engine/storage_modes.hpp"
#include "graph/io/save_driver.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::testing {

std::filesystem::path saved_graph_file(const graph::dir_graph::DirGraph& graph, const TempDir& dir) {
  // The save stamps and reorganises the graph it is handed; the caller's graph stays as it was.
  graph::dir_graph::SharedGraph shared = copied_graph(graph);
  const auto path = dir.path() / "graph.tsl";
  if (auto saved = graph::io::save_graph_to_path(shared, path); !saved) throw std::runtime_error(saved.error().message);
  return path;
}

graph::dir_graph::SharedGraph open_graph_file(const std::filesystem::path& path,
                                              std::optional<graph::storage::StorageMode> mode) {
  using graph::engine::StorageMode;
  // Without a mode `open_graph` decides; otherwise the storage enum is translated to the engine's
  // own, where anything but Mapped or Disk becomes memory.
  auto opened = !mode ? graph::engine::open_graph(path)
                      : graph::engine::open_graph_in_mode(path, *mode == graph::storage::StorageMode::Mapped ? StorageMode::mapped
                                                                : *mode == graph::storage::StorageMode::Disk ? StorageMode::disk
                                                                                                              : StorageMode::memory);
  if (!opened) throw std::runtime_error(opened.error());
  return std::move(*opened);
}

MappedModeGraph mapped_mode_graph(const graph::dir_graph::DirGraph& graph) {
  MappedModeGraph out;
  // `out.dir` is already made by its member initializer; returning it beside the graph keeps the
  // directory as long as the graph's handle here.
  out.graph = open_graph_file(saved_graph_file(graph, *out.dir), graph::storage::StorageMode::Mapped);
  return out;
}

}  // namespace tessel::testing
