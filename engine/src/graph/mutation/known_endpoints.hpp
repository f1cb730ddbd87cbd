#pragma once

#include <span>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::mutation {

// Endpoints a caller already holds by node, per row of its table: the node of that side, or `kUnknownNode` to
// look the row's id up. An empty list knows no node of its side. A node that is gone or not of the side's type
// counts as unknown, so a stale list can cost a lookup but never names a wrong node.
inline constexpr dir_graph::NodeIndex kUnknownNode = 0xFFFFFFFFu;
struct KnownEndpoints {
  std::span<const dir_graph::NodeIndex> sources;
  std::span<const dir_graph::NodeIndex> targets;
};

}  // namespace tessel::graph::mutation
