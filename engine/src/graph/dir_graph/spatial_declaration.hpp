#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/schema/graph_config.hpp"

namespace tessel::graph::dir_graph {

// The compact JSON form of a spatial configuration that a recording storage's capture log keeps: the keys
// "location", "geometry", "points", "shapes" in that order, each only when set; `{}` when nothing is set.
// None when a name is not valid UTF-8 and the text cannot be written.
std::optional<std::string> spatial_config_json(const SpatialConfig& config);

// Hands the configuration to the capture log first, then stores it: it replaces the type's previous one whole.
void merge_spatial_config(DirGraph& graph, std::string_view type, SpatialConfig config);

}  // namespace tessel::graph::dir_graph
