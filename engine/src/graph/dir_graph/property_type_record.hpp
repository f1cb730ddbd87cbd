#pragma once

#include <functional>
#include <map>
#include <string>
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
// Records the kind of each property value of one node of `type` (one metadata merge for all that changed).
void record_node_property_types(DirGraph& graph, std::string_view type, const datatypes::PropMap& properties);
// Records the given kind of each property of `type`, replacing the recorded one (integers meeting floats
// record "mixed"). The metadata shared with a copy of the graph is copied first, and only when a kind changes.
void merge_node_type_metadata(DirGraph& graph, std::string_view type,
                              std::map<std::string, std::string, std::less<>> dtypes);

}  // namespace tessel::graph::dir_graph
