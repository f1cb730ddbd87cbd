#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"

namespace tessel::graph::languages::cypher::statement::testing {

// A parameterised suite whose cases all run over the same graphs, built once for the suite: one graph
// drawn by `Build` from each shape of `Shapes`, in their order.
template <class Param, auto& Shapes, auto Build>
class SeededGraphSuite : public ::testing::TestWithParam<Param> {
 protected:
  static void SetUpTestSuite() {
    graphs_ = std::make_unique<std::vector<dir_graph::DirGraph>>();
    for (const auto& shape : Shapes) graphs_->push_back(Build(shape));
  }
  static void TearDownTestSuite() { graphs_.reset(); }

  inline static std::unique_ptr<std::vector<dir_graph::DirGraph>> graphs_;
};

}  // namespace tessel::graph::languages::cypher::statement::testing
