#pragma once

#include <optional>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/range_index_layer.hpp"

namespace tessel::graph::dir_graph {

// The nodes of the type whose property may lie within the bounds, through the type's range index on the
// property: each node once, in the index's key order. The list holds every node whose value compares within
// the bounds (nodes indexed under Null may be among them where the lower side is unbounded); the caller still
// tests each. None when no range index can answer: no such index, a property naming the node's type, or
// bounds whose kinds the index cannot keep apart (texts that read as instants, numbers of magnitude 2^53 or
// more, dates, durations, lists, a text against a number) — the caller then scans.
std::optional<NodeList> range_index_lookup(const DirGraph& graph, std::string_view node_type, std::string_view property,
                                           const RangeBound& lower, const RangeBound& upper);

}  // namespace tessel::graph::dir_graph
