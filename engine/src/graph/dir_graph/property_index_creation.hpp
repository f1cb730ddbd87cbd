#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

// An equality index created on request: how many distinct values it indexed, and whether it is a persistent
// (on-disk) index rather than the container's in-memory one.
struct PropertyIndexBuild {
  std::uint64_t count = 0;
  bool persistent = false;

  friend bool operator==(const PropertyIndexBuild&, const PropertyIndexBuild&) = default;
};

// Creates the equality index of (node type, property), replacing an existing one, and captures the
// declaration. Fails with the secondary-label refusal when the type name is only a secondary label; nothing
// changes then.
std::expected<PropertyIndexBuild, std::string> create_property_index(DirGraph& graph, std::string_view node_type,
                                                                     std::string_view property);

// Removes the equality index of (node type, property); range and composite indexes of the pair stay. Whether
// one was there; only a removal is captured.
std::expected<bool, std::string> drop_property_index(DirGraph& graph, std::string_view node_type,
                                                     std::string_view property);

// Removes the range index of (node type, property), running held-back index builds first so that a pending
// build cannot bring it back; whether one was there. Only a removal is captured.
bool drop_range_index(DirGraph& graph, std::string_view node_type, std::string_view property);

// The note explaining whether an index on the pair can be created or dropped given the graph's in-memory and
// persistent index bundles; none for a graph that keeps no persistent bundles.
std::optional<std::string> persistent_index_bundle_error(const DirGraph& graph, std::string_view node_type,
                                                         std::string_view property);

}  // namespace tessel::graph::dir_graph
