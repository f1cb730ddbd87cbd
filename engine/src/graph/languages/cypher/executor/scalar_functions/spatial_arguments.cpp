/*
 * Turns a call's argument into a point or geometry by looking at how the argument is written
 * before evaluating it. A property access on a node and a variable bound to a node are answered
 * from the node's stored spatial data; anything else is evaluated and read as a Point or WKT text.
 * Node data comes from the spatial configuration of the node's type or, without one, from
 * conventional property names. Parsed texts and per-node results go through caches held by the
 * executor, either of which may be absent.
 */
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/scalar_functions/spatial_arguments.hpp"

#include "datatypes/text_trim.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/parsed_geometry_cache.hpp"
#include "graph/languages/cypher/executor/scalar_functions/numeric_input.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// The cache a statement shares its parsed texts through; none parses every text afresh.
ParsedGeometryCache* geometry_cache_of(const CypherExecutor& ex) { return ex.geometry_cache.get(); }

EvalResult argument_value(const ScalarCall& call, const Expression& argument) {
  return expression::evaluate_expression(call.ex, argument, call.row);
}

// A missing property, one that is not text and one that does not parse all give none, so callers
// can try the next name.
std::optional<Geometry> geometry_property(const CypherExecutor& ex, const datatypes::PropMap& props, std::string_view key) {
  const Value* v = props.get(key);
  if (v == nullptr || !v->is(ValueKind::String)) return std::nullopt;
  auto parsed = parse_wkt_cached(ex, v->as_string());
  if (!parsed) return std::nullopt;
  return *parsed;
}

// Both halves must be present and numeric; half a location is none.
std::optional<LatLon> location_property(const datatypes::PropMap& props, std::string_view lat, std::string_view lon) {
  const Value* a = props.get(lat);
  const Value* b = props.get(lon);
  if (a == nullptr || b == nullptr) return std::nullopt;
  const auto x = numeric_input(*a), y = numeric_input(*b);
  if (!x || !y) return std::nullopt;
  return LatLon{*x, *y};
}

// The first label alone picks the configuration: a node labelled City and then Port uses City's,
// even if only Port has one.
const dir_graph::SpatialConfig* spatial_config_of(const CypherExecutor& ex, const datatypes::NodeValue& node) {
  if (ex.graph == nullptr || node.labels.empty()) return nullptr;
  const auto& configs = dir_graph::graph_catalogue(*ex.graph).spatial_configs();
  const auto it = configs.find(node.labels.front());
  return it == configs.end() ? nullptr : &it->second;
}

std::optional<datatypes::NodeValue> node_of(const CypherExecutor& ex, NodeIndex node) {
  if (ex.graph == nullptr) return std::nullopt;
  auto value = expression::node_value_by_index(*ex.graph, node);
  if (!value || !value->is(ValueKind::Node)) return std::nullopt;
  return value->as_node();
}

// A configured type does not fall back to the conventional names: if its configuration names only
// a location, a geom property on the node is ignored.
NodeSpatial node_spatial(const CypherExecutor& ex, const datatypes::NodeValue& node) {
  NodeSpatial out;
  if (const dir_graph::SpatialConfig* config = spatial_config_of(ex, node)) {
    if (config->geometry) out.geometry = geometry_property(ex, node.properties, *config->geometry);
    if (config->location) out.location = location_property(node.properties, config->location->first, config->location->second);
    return out;
  }
  // The first name whose text parses wins, so an unreadable wkt_geometry gives way to geometry.
  for (const std::string_view key : {"wkt_geometry", "geometry", "geom", "wkt"}) {
    if ((out.geometry = geometry_property(ex, node.properties, key))) break;
  }
  // The names work as pairs, so latitude together with lon makes no location.
  out.location = location_property(node.properties, "latitude", "longitude");
  if (!out.location) out.location = location_property(node.properties, "lat", "lon");
  return out;
}

// A configured shape or point of the node, or its geometry or location under those names.
std::optional<SpatialValue> named_part(const CypherExecutor& ex, const datatypes::NodeValue& node, std::string_view name) {
  // A configured shape comes before a configured point of the same name, and an unreadable
  // property lets the search go on to the plain names.
  if (const dir_graph::SpatialConfig* config = spatial_config_of(ex, node)) {
    if (const auto shape = config->shapes.find(name); shape != config->shapes.end()) {
      if (auto g = geometry_property(ex, node.properties, shape->second)) return SpatialValue(*g);
    }
    if (const auto point = config->points.find(name); point != config->points.end()) {
      if (auto p = location_property(node.properties, point->second.first, point->second.second)) return SpatialValue(*p);
    }
  }
  const NodeSpatial spatial = node_spatial(ex, node);
  if (name == "geometry" && spatial.geometry) return SpatialValue(*spatial.geometry);
  if (name == "location" && spatial.location) return SpatialValue(*spatial.location);
  return std::nullopt;
}

// The length of the text a node's shape was parsed from, which the node-geometry cache budgets by.
std::size_t shape_text_bytes(const CypherExecutor& ex, const datatypes::NodeValue& node) {
  const auto text_of = [&](std::string_view key) -> std::size_t {
    const Value* v = node.properties.get(key);
    return v != nullptr && v->is(ValueKind::String) ? v->as_string().size() : 0;
  };
  // Follows the configuration and name order of node_spatial, so a change there belongs here too.
  if (const dir_graph::SpatialConfig* config = spatial_config_of(ex, node))
    return config->geometry ? text_of(*config->geometry) : 0;
  for (const std::string_view key : {"wkt_geometry", "geometry", "geom", "wkt"})
    if (const std::size_t bytes = text_of(key)) return bytes;
  return 0;
}

}  // namespace

NodeSpatial node_spatial_of(const CypherExecutor& ex, NodeIndex node, bool through_cache) {
  NodeGeometryCache* cache = through_cache ? ex.node_geometry_cache.get() : nullptr;
  if (cache != nullptr) {
    if (auto kept = cache->find(node)) {
      NodeSpatial out;
      if (kept->location) out.location = LatLon{kept->location->first, kept->location->second};
      if (kept->shape) out.geometry = std::move(kept->shape);
      return out;
    }
  }
  const auto value = node_of(ex, node);
  if (!value) return NodeSpatial{};
  NodeSpatial out = node_spatial(ex, *value);
  // A node without spatial data is inserted too, as an empty entry of size 0, so a repeat lookup
  // that finds it need not read the properties again.
  if (cache != nullptr) {
    NodeGeometry kept;
    if (out.location) kept.location.emplace(out.location->lat, out.location->lon);
    if (out.geometry) kept.shape = *out.geometry;
    cache->insert(node, std::move(kept), out.geometry ? shape_text_bytes(ex, *value) : 0);
  }
  return out;
}

Outcome<Geometry> parse_wkt_cached(const CypherExecutor& ex, std::string_view text) {
  ParsedGeometryCache* cache = geometry_cache_of(ex);
  if (cache) {
    // A null Geometry means a miss. Failed parses are not inserted, so the same bad text is parsed
    // again and gives its error each time.
    if (Geometry hit = cache->find(text)) return hit;
  }
  auto parsed = parse_wkt(text);
  if (parsed && cache) cache->insert(text, *parsed);
  return parsed;
}

Outcome<std::optional<SpatialValue>> spatial_value_of(const ScalarCall& call, const Expression& argument,
                                                      bool prefer_geometry) {
  using Result = std::optional<SpatialValue>;
  // Spatial names come before the stored property, because n.location may be assembled from two
  // properties and not exist under that name. When no part matches, the access is evaluated below
  // like other expressions.
  if (const auto* access = argument.as<expr::PropertyAccess>()) {
    if (const auto bound = expression::live_node_of(call.ex.identity_tracker, call.row, access->variable)) {
      if (const auto node = node_of(call.ex, *bound)) {
        if (auto part = named_part(call.ex, *node, access->property)) return Result(std::move(*part));
      }
    }
  }
  if (const auto* variable = argument.as<expr::Variable>()) {
    if (const auto bound = expression::live_node_read(call.ex.identity_tracker, argument, variable->name, call.row)) {
      const NodeSpatial spatial = node_spatial_of(call.ex, *bound);
      // With prefer_geometry the order is geometry, then location; without it, location, then the
      // geometry's centroid. A node storing only a polygon thus gives distance() the polygon's
      // centroid, but gives contains() the polygon itself as container.
      if (prefer_geometry && spatial.geometry) return Result(SpatialValue(*spatial.geometry));
      if (spatial.location) return Result(SpatialValue(*spatial.location));
      if (!prefer_geometry && spatial.geometry) {
        if (const auto c = geometry_centroid(*spatial.geometry)) return Result(SpatialValue(*c));
      }
      return Result();
    }
  }
  auto value = argument_value(call, argument);
  // Evaluation is the one step here that returns an error; text that does not parse drops to none
  // below.
  if (!value) return std::unexpected(value.error());
  if (value->is(ValueKind::Point)) return Result(SpatialValue(LatLon{value->as_point().lat, value->as_point().lon}));
  if (value->is(ValueKind::String)) {
    auto parsed = parse_wkt_cached(call.ex, value->as_string());
    if (parsed) return Result(SpatialValue(*parsed));
  }
  return Result();
}

Outcome<std::optional<Geometry>> owned_geometry_of(const ScalarCall& call, const Expression& argument) {
  using Result = std::optional<Geometry>;
  auto resolved = spatial_value_of(call, argument, true);
  if (resolved && *resolved) {
    if (const auto* p = std::get_if<LatLon>(&**resolved)) return Result(point_geometry(p->lon, p->lat));
    return Result(std::get<Geometry>(**resolved));
  }
  // The first pass does not say why it found nothing, so the argument is evaluated again to tell
  // null, bad text and a wrong kind apart. An evaluation error from the first pass is reported
  // from here as well.
  auto value = argument_value(call, argument);
  if (!value) return std::unexpected(value.error());
  switch (value->kind()) {
    case ValueKind::String: {
      const std::string_view text = datatypes::trim_unicode_whitespace(value->as_string());
      // Blank text counts as null and not as invalid WKT.
      if (text.empty()) return Result();
      auto parsed = parse_wkt(text);
      if (!parsed) return std::unexpected(parsed.error());
      return Result(*parsed);
    }
    case ValueKind::Point: return Result(point_geometry(value->as_point().lon, value->as_point().lat));
    case ValueKind::Null: return Result();
    // A node without spatial data lands here, so geom_length(n) fails on it where area(n) gives
    // null.
    default: return fail("expected a WKT string, Point, or spatial node/property");
  }
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
