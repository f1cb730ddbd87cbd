#pragma once

#include <optional>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

// Whether the name, seen through the type's field aliases, denotes the node's type ("type", "node_type" or
// "label") rather than a stored property.
bool is_type_property_name(const DirGraph& graph, std::string_view node_type, std::string_view property);

// Whether a stored property named `candidate` may serve for the requested name.
bool is_stored_property_name(const DirGraph& graph, std::optional<std::string_view> node_type,
                             std::string_view requested, std::string_view candidate);

}  // namespace tessel::graph::dir_graph
