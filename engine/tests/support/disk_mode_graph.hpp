#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "support/temp_dir.hpp"

// The bodies live in the test-support library, so that a test including this header does not include the
// container's definition or the disk graph's.
namespace tessel::testing {

// A graph in disk mode, together with the temporary root directory it reads from.
struct DiskModeGraph {
  std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
  // Held by this record alone; reset before `dir` goes, since the graph reads from the directory.
  graph::dir_graph::SharedGraph graph;
};

// The disk-mode copy of a graph held in memory; a copy that cannot be made throws with its text.
DiskModeGraph disk_mode_graph(const graph::dir_graph::DirGraph& graph);

// The disk-mode copy saved as its root's next generation, dropped, and opened again from the root: every
// node's data then comes from the saved files alone.
DiskModeGraph reopened_disk_mode_graph(const graph::dir_graph::DirGraph& graph);

// Saves the disk-mode graph as its root's next generation, drops it and opens the root again; a save or an
// open that fails throws with its text.
void reopen_disk_mode_graph(DiskModeGraph& disk);

// Each graph's reopened disk-mode copy, in their order.
std::vector<DiskModeGraph> reopened_disk_mode_graphs(const std::vector<graph::dir_graph::SharedGraph>& graphs);

// Twice the records a budget lets a disk graph's two tables keep: each keeps whole chunks, at least one.
std::size_t twice_what_the_budget_keeps(std::size_t budget);

}  // namespace tessel::testing
