#pragma once

#include <string_view>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// Each node type records the kind of value every property of it holds (a value kind name, "Unknown" while only
// nulls were written, "mixed" once integers met floats); the planner's declared-type checks and a saved
// graph's metadata read these records. The records are shared between copies of a graph, so a write whose
// kind is already recorded must leave them alone: it only looks, and allocates nothing.
namespace tessel::graph::dir_graph {

// Records the kind of one value written to `property` of a node of `type`.
void record_node_property_kind(DirGraph& graph, std::string_view type, std::string_view property,
                               const datatypes::Value& value);

}  // namespace tessel::graph::dir_graph
