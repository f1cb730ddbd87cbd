#pragma once

#include <vector>

#include "graph/storage/stable_graph.hpp"
#include "storage_test_keys.hpp"

namespace tessel::graph::storage::testing {

// A CALLS edge without properties.
inline EdgeRecord edge_record() { return EdgeRecord{{}, kCalls}; }

// The edges on a node's list in one direction, in list order.
inline std::vector<EdgeIndex> chain(const StableGraph& graph, NodeIndex node, Direction direction) {
  std::vector<EdgeIndex> out;
  for (EdgeIndex e = graph.first_edge(node, direction); e != kNoIndex; e = graph.next_edge(e, direction)) {
    out.push_back(e);
  }
  return out;
}

}  // namespace tessel::graph::storage::testing
