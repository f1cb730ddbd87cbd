#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/disk_mode.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/storage/disk_graph.hpp"
#include "support/temp_dir.hpp"

namespace tessel::testing {

// A graph in disk mode, together with the temporary root directory it reads from.
struct DiskModeGraph {
  std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
  std::unique_ptr<graph::dir_graph::DirGraph> graph;
};

// The disk-mode copy of a graph held in memory; a copy that cannot be made throws with its text.
inline DiskModeGraph disk_mode_graph(const graph::dir_graph::DirGraph& graph) {
  DiskModeGraph out;
  auto copy = graph::dir_graph::disk_mode_copy(graph, out.dir->path() / "graph",
                                               graph::storage::disk::ExistingRoot::refuse);
  if (!copy) throw std::runtime_error(copy.error());
  out.graph = std::make_unique<graph::dir_graph::DirGraph>(std::move(*copy));
  return out;
}

// The disk-mode copy saved as its root's next generation, dropped, and opened again from the root: every
// node's data then comes from the saved files alone.
inline DiskModeGraph reopened_disk_mode_graph(const graph::dir_graph::DirGraph& graph) {
  DiskModeGraph out = disk_mode_graph(graph);
  if (auto saved = graph::io::save_disk_dir_graph(*out.graph); !saved) throw std::runtime_error(saved.error());
  out.graph.reset();
  auto opened = graph::io::load_disk_graph_dir(out.dir->path() / "graph");
  if (!opened) throw std::runtime_error(opened.error().message);
  out.graph = std::move(*opened);
  return out;
}

// Each graph's reopened disk-mode copy, in their order.
inline std::vector<DiskModeGraph> reopened_disk_mode_graphs(const std::vector<graph::dir_graph::DirGraph>& graphs) {
  std::vector<DiskModeGraph> out;
  out.reserve(graphs.size());
  for (const graph::dir_graph::DirGraph& graph : graphs) out.push_back(reopened_disk_mode_graph(graph));
  return out;
}

// Twice the records a budget lets a disk graph's two tables keep: each keeps whole chunks, at least one.
inline std::size_t twice_what_the_budget_keeps(std::size_t budget) {
  using graph::storage::DiskGraph;
  return 2 * (std::max(budget, DiskGraph::kNodeRecordChunk) + std::max(budget, DiskGraph::kEdgeRecordChunk));
}

}  // namespace tessel::testing
