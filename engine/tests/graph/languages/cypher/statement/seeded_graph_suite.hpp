#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "support/disk_mode_graph.hpp"

namespace tessel::graph::languages::cypher::statement::testing {

// A parameterised suite whose cases all run over the same graphs, built once for the suite: one graph
// drawn by `Build` from each shape of `Shapes`, in their order, each held through its shared handle. `disk_graphs()` are the same graphs in disk
// mode, written on first use; `reopened_disk_graphs()` those saved and opened again.
template <class Param, auto& Shapes, auto Build>
class SeededGraphSuite : public ::testing::TestWithParam<Param> {
 protected:
  static void SetUpTestSuite() {
    graphs_ = std::make_unique<std::vector<dir_graph::SharedGraph>>();
    for (const auto& shape : Shapes) graphs_->push_back(Build(shape));
  }
  static void TearDownTestSuite() {
    disk_graphs_.reset();
    reopened_graphs_.reset();
    graphs_.reset();
  }
  static const std::vector<tessel::testing::DiskModeGraph>& disk_graphs() {
    if (!disk_graphs_) {
      disk_graphs_ = std::make_unique<std::vector<tessel::testing::DiskModeGraph>>();
      for (const dir_graph::SharedGraph& graph : *graphs_) disk_graphs_->push_back(tessel::testing::disk_mode_graph(*graph));
    }
    return *disk_graphs_;
  }

  // The disk-mode graphs saved, dropped and opened again from their roots.
  static const std::vector<tessel::testing::DiskModeGraph>& reopened_disk_graphs() {
    if (!reopened_graphs_) {
      reopened_graphs_ = std::make_unique<std::vector<tessel::testing::DiskModeGraph>>(
          tessel::testing::reopened_disk_mode_graphs(*graphs_));
    }
    return *reopened_graphs_;
  }

  inline static std::unique_ptr<std::vector<dir_graph::SharedGraph>> graphs_;
  inline static std::unique_ptr<std::vector<tessel::testing::DiskModeGraph>> reopened_graphs_;
  inline static std::unique_ptr<std::vector<tessel::testing::DiskModeGraph>> disk_graphs_;
};

}  // namespace tessel::graph::languages::cypher::statement::testing
