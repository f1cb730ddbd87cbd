/*
 * Puts graphs into disk mode under a temporary directory and can save, drop and reload them there.
 * Copying and reopening both use the subdirectory named graph, so the two paths must stay equal.
 * Errors returned by the engine become exceptions.
 */
#include "support/disk_mode_graph.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/disk_mode.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/storage/disk_graph.hpp"

namespace tessel::testing {

DiskModeGraph disk_mode_graph(const graph::dir_graph::DirGraph& graph) {
  DiskModeGraph out;
  auto copy = graph::dir_graph::disk_mode_copy(graph, out.dir->path() / "graph",
                                               graph::storage::disk::ExistingRoot::refuse);
  if (!copy) throw std::runtime_error(copy.error());
  out.graph = std::make_shared<graph::dir_graph::DirGraph>(std::move(*copy));
  return out;
}

void reopen_disk_mode_graph(DiskModeGraph& disk) {
  if (auto saved = graph::io::save_disk_dir_graph(*disk.graph); !saved) throw std::runtime_error(saved.error());
  // Dropped only after the save succeeded, and before the root is loaded again. If the load fails,
  // the caller's record is left with a null graph.
  disk.graph.reset();
  auto opened = graph::io::load_disk_graph_dir(disk.dir->path() / "graph");
  if (!opened) throw std::runtime_error(opened.error().message);
  disk.graph = std::move(*opened);
}

DiskModeGraph reopened_disk_mode_graph(const graph::dir_graph::DirGraph& graph) {
  DiskModeGraph out = disk_mode_graph(graph);
  reopen_disk_mode_graph(out);
  return out;
}

std::vector<DiskModeGraph> reopened_disk_mode_graphs(const std::vector<graph::dir_graph::SharedGraph>& graphs) {
  std::vector<DiskModeGraph> out;
  out.reserve(graphs.size());
  for (const graph::dir_graph::SharedGraph& graph : graphs) out.push_back(reopened_disk_mode_graph(*graph));
  return out;
}

// The maximum is taken per table because their chunk sizes may differ: a budget of 0 gives twice
// the two chunks together, and one above both chunks gives four times the budget.
std::size_t twice_what_the_budget_keeps(std::size_t budget) {
  using graph::storage::DiskGraph;
  return 2 * (std::max(budget, DiskGraph::kNodeRecordChunk) + std::max(budget, DiskGraph::kEdgeRecordChunk));
}

}  // namespace tessel::testing
