#pragma once

#include <optional>
#include <variant>

#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/spatial_geometry.hpp"

// The spatial value behind an argument: a WKT text, a Point, a node's stored location or geometry (through its
// type's spatial configuration or the conventional property names), or a named shape or point of a node.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

using SpatialValue = std::variant<LatLon, Geometry>;

// What a node stores of spatial data: through its type's spatial configuration when it has one, else under
// the conventional property names. A WKT text that does not parse is no geometry.
struct NodeSpatial {
  std::optional<LatLon> location;
  std::optional<Geometry> geometry;
};
// Through the statement's node-geometry cache unless `through_cache` is false: a caller that meets each node
// once (the fused spatial join) would only pay for filling it.
NodeSpatial node_spatial_of(const CypherExecutor& ex, NodeIndex node, bool through_cache = true);

// None when the argument holds nothing spatial; an unparsable WKT text is none here.
Outcome<std::optional<SpatialValue>> spatial_value_of(const ScalarCall& call, const Expression& argument,
                                                      bool prefer_geometry);

// A geometry to build from: a point becomes a point geometry; an unparsable text is its WKT error; any other
// kind fails with "expected a WKT string, Point, or spatial node/property".
Outcome<std::optional<Geometry>> owned_geometry_of(const ScalarCall& call, const Expression& argument);

// The WKT text parsed once per statement through the executor's cache.
Outcome<Geometry> parse_wkt_cached(const CypherExecutor& ex, std::string_view text);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
