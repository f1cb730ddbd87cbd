/*
 * Implements the spatial calls of the Cypher executor and lists them in one table sorted by name.
 * Each body checks its argument count, resolves its arguments to points or geometries, hands the
 * work to the measure or geometry functions, and wraps the outcome as a Value. Evaluation and
 * geometry errors travel back as unexpected results, while an argument holding nothing spatial
 * becomes null, false or an error depending on the function. Newly built geometries leave as WKT
 * text, which an enclosing spatial call can read back.
 */
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/list_args.hpp"
#include "graph/languages/cypher/executor/scalar_functions/families.hpp"
#include "graph/languages/cypher/executor/scalar_functions/numeric_input.hpp"
#include "graph/languages/cypher/executor/scalar_functions/spatial_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/spatial_measures.hpp"
#include "graph/languages/cypher/executor/scalar_functions/spatial_point.hpp"

// The spatial functions. Points are (latitude, longitude); geometries are planar in longitude (x) and latitude
// (y); measures are geodesic on the WGS84 ellipsoid.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// Raised by intersects() for either argument, where distance() would answer null and contains()
// false.
constexpr std::string_view kUnresolved =
    "spatial argument did not resolve to a geometry or point. Either pass column_types={'<col>': 'geometry'} (or "
    "'location.lat'/'location.lon') during add_nodes(), or store the data under a conventional property name "
    "(wkt_geometry, geometry, geom, or wkt for WKT; latitude+longitude or lat+lon for points).";

// Keeps two failures apart: an evaluation error passes through unchanged, and a value that
// numeric_input refuses becomes the caller's message.
Outcome<double> numeric_argument(const ScalarCall& call, std::size_t index, std::string_view error) {
  auto v = argument(call, index);
  if (!v) return std::unexpected(v.error());
  const auto x = numeric_input(*v);
  if (!x) return fail(std::string(error));
  return *x;
}

// Two arguments are latitude then longitude, the reverse of WKT order: point(60, 10) is the place
// WKT writes as POINT(10 60).
EvalResult point_body(const ScalarCall& call) {
  if (call.args.size() == 2) {
    auto lat = numeric_argument(call, 0, "point(): lat must be numeric");
    if (!lat) return std::unexpected(lat.error());
    auto lon = numeric_argument(call, 1, "point(): lon must be numeric");
    if (!lon) return std::unexpected(lon.error());
    return Value::point(*lat, *lon);
  }
  if (call.args.size() != 1) return fail("point() requires a map ({latitude, longitude}) or 2 arguments: lat, lon");
  auto v = argument(call, 0);
  if (!v) return v;
  if (v->is_null()) return Value::null();
  if (!v->is(ValueKind::Map))
    return fail("point() of one argument expects a map, got " + std::string(datatypes::value_kind_name(v->kind())));
  return point_from_map(v->as_map());
}

// The two-argument form asks spatial_value_of for a location first, so a node storing both a point
// and a polygon is measured from its point.
EvalResult distance_body(const ScalarCall& call) {
  if (call.args.size() == 4) {
    double c[4];
    for (std::size_t i = 0; i < 4; ++i) {
      auto x = numeric_argument(call, i, "distance(): args must be numeric");
      if (!x) return std::unexpected(x.error());
      c[i] = *x;
    }
    return Value::float64(geodesic_distance(c[0], c[1], c[2], c[3]));
  }
  if (call.args.size() != 2) return fail("distance() requires 2 (Point, Point) or 4 (lat1, lon1, lat2, lon2) arguments");
  auto a = spatial_value_of(call, call.args[0], false);
  if (!a) return std::unexpected(a.error());
  // Returning here leaves the second argument unevaluated, so an error inside it does not surface.
  if (!*a) return Value::null();
  auto b = spatial_value_of(call, call.args[1], false);
  if (!b) return std::unexpected(b.error());
  if (!*b) return Value::null();
  const auto* pa = std::get_if<LatLon>(&**a);
  const auto* pb = std::get_if<LatLon>(&**b);
  Outcome<double> d = 0.0;
  // The mixed measure takes its geometry first, so distance(point, polygon) and distance(polygon,
  // point) make the same call.
  if (pa && pb) d = geodesic_distance(pa->lat, pa->lon, pb->lat, pb->lon);
  else if (pa) d = point_geometry_distance(std::get<Geometry>(**b), pa->lat, pa->lon);
  else if (pb) d = point_geometry_distance(std::get<Geometry>(**a), pb->lat, pb->lon);
  else d = geometry_geometry_distance(std::get<Geometry>(**a), std::get<Geometry>(**b));
  if (!d) return std::unexpected(d.error());
  return Value::float64(*d);
}

// The coordinates swap places because planar x is longitude: LatLon{60, 10} becomes x 10, y 60.
Geometry as_geometry(const SpatialValue& v) {
  if (const auto* p = std::get_if<LatLon>(&v)) return point_geometry(p->lon, p->lat);
  return std::get<Geometry>(v);
}

// True is a definite answer, but false settles nothing: the boxes may overlap while the shapes do
// not, and a geometry without bounds, such as an empty one, also gives false. Callers must follow
// up with the exact test.
bool bounds_disjoint(const Geometry& a, const Geometry& b) {
  const auto ba = geometry_bounds(a), bb = geometry_bounds(b);
  return ba && bb && ba->disjoint(*bb);
}

// The container prefers a stored geometry and the item a stored location, so contains(a, b) on two
// nodes holding both tests b's point against a's shape. An argument that resolves to nothing gives
// false, not null.
EvalResult contains_body(const ScalarCall& call) {
  if (call.args.size() != 2) return fail("contains() requires 2 arguments");
  auto container = spatial_value_of(call, call.args[0], true);
  if (!container) return std::unexpected(container.error());
  if (!*container) return Value::boolean(false);
  if (std::holds_alternative<LatLon>(**container)) return fail("contains(): first arg must be a geometry, not a point");
  auto item = spatial_value_of(call, call.args[1], false);
  if (!item) return std::unexpected(item.error());
  if (!*item) return Value::boolean(false);
  const Geometry& g = std::get<Geometry>(**container);
  // A point outside the box cannot be inside the shape. One inside the box may still miss it, as
  // (0.9, 0.9) misses the triangle 0 0, 1 0, 0 1, so the exact test follows.
  if (const auto* p = std::get_if<LatLon>(&**item)) {
    const auto bounds = geometry_bounds(g);
    if (bounds && !bounds->holds(p->lon, p->lat)) return Value::boolean(false);
  } else if (bounds_disjoint(g, std::get<Geometry>(**item))) {
    return Value::boolean(false);
  }
  return Value::boolean(geometry_contains(g, as_geometry(**item)));
}

EvalResult intersects_body(const ScalarCall& call) {
  if (call.args.size() != 2) return fail("intersects() requires 2 arguments");
  auto a = spatial_value_of(call, call.args[0], true);
  if (!a) return std::unexpected(a.error());
  if (!*a) return fail(std::string(kUnresolved));
  auto b = spatial_value_of(call, call.args[1], true);
  if (!b) return std::unexpected(b.error());
  if (!*b) return fail(std::string(kUnresolved));
  const auto* pa = std::get_if<LatLon>(&**a);
  const auto* pb = std::get_if<LatLon>(&**b);
  // Two points are compared as exact doubles with no tolerance, and no geometry is built for them.
  if (pa && pb) return Value::boolean(pa->lat == pb->lat && pa->lon == pb->lon);
  const Geometry ga = as_geometry(**a), gb = as_geometry(**b);
  if (bounds_disjoint(ga, gb)) return Value::boolean(false);
  // The library's planar test answers every pair of kinds, multi-geometries and points on lines included.
  return Value::boolean(geometry_intersects(ga, gb));
}

// One argument resolved preferring a geometry; Null when it resolves to nothing.
template <typename OnPoint, typename OnGeometry>
EvalResult one_spatial(const ScalarCall& call, std::string_view count_error, OnPoint on_point, OnGeometry on_geometry) {
  if (call.args.size() != 1) return fail(std::string(count_error));
  // Preferring a geometry lets area(n) use the polygon of a node that also stores a location.
  auto v = spatial_value_of(call, call.args[0], true);
  if (!v) return std::unexpected(v.error());
  if (!*v) return Value::null();
  if (const auto* p = std::get_if<LatLon>(&**v)) return on_point(*p);
  return on_geometry(std::get<Geometry>(**v));
}

// A point is its own centroid. An empty geometry has none and gives an error, not null.
EvalResult centroid_body(const ScalarCall& call) {
  return one_spatial(
      call, "centroid() requires 1 argument", [](const LatLon& p) -> EvalResult { return Value::point(p.lat, p.lon); },
      [](const Geometry& g) -> EvalResult {
        const auto c = geometry_centroid(g);
        if (!c) return std::unexpected(c.error());
        return Value::point(c->lat, c->lon);
      });
}

EvalResult area_body(const ScalarCall& call) {
  return one_spatial(
      call, "area() requires 1 argument",
      [](const LatLon&) -> EvalResult { return fail("area(): arg must be a polygon geometry, not a point"); },
      [](const Geometry& g) -> EvalResult {
        const auto a = geometry_area(g);
        if (!a) return std::unexpected(a.error());
        return Value::float64(*a);
      });
}

EvalResult perimeter_body(const ScalarCall& call) {
  return one_spatial(
      call, "perimeter() requires 1 argument",
      [](const LatLon&) -> EvalResult { return fail("perimeter(): arg must be a geometry, not a point"); },
      [](const Geometry& g) -> EvalResult {
        const auto p = geometry_perimeter(g);
        if (!p) return std::unexpected(p.error());
        return Value::float64(*p);
      });
}

// One body serves both names. The argument is evaluated as a plain value and not resolved through
// spatial_value_of, so a node or a WKT text fails here even where distance() would accept it, and
// so does null.
template <bool Latitude>
EvalResult coordinate_body(const ScalarCall& call) {
  const std::string name = Latitude ? "latitude" : "longitude";
  if (call.args.size() != 1) return fail(name + "() requires 1 argument");
  auto v = argument(call, 0);
  if (!v) return v;
  if (!v->is(ValueKind::Point)) return fail(name + "() requires a Point argument");
  return Value::float64(Latitude ? v->as_point().lat : v->as_point().lon);
}

// One owned geometry; Null when it resolves to nothing.
Outcome<std::optional<Geometry>> owned_argument(const ScalarCall& call, std::size_t index) {
  // Stricter than one_spatial: a value that is not text, a Point or null and resolves to nothing
  // spatial is an error. The index is not checked, so callers test the argument count first.
  return owned_geometry_of(call, call.args[index]);
}

EvalResult geom_buffer_body(const ScalarCall& call) {
  if (call.args.size() != 2) return fail("geom_buffer() requires 2 arguments: (geom, meters)");
  auto g = owned_argument(call, 0);
  if (!g) return std::unexpected(g.error());
  // Returns before the width is looked at, so geom_buffer(null, 'x') is null and not an error.
  if (!*g) return Value::null();
  auto meters = numeric_argument(call, 1, "geom_buffer(): second argument must be numeric (meters)");
  if (!meters) return std::unexpected(meters.error());
  auto buffered = geometry_buffer(**g, *meters);
  if (!buffered) return std::unexpected(buffered.error());
  return Value::string(geometry_to_wkt(*buffered, true));
}

using GeometryOverlay = Outcome<Geometry> (*)(const Geometry&, const Geometry&);

// The operation is a template argument, so each instance is a plain function that fits the table,
// and call.name puts the right name in the count error. Order matters for the difference, which is
// g1 minus g2.
template <GeometryOverlay Op>
EvalResult overlay_body(const ScalarCall& call) {
  if (call.args.size() != 2) return fail(std::string(call.name) + "() requires 2 arguments: (g1, g2)");
  auto a = owned_argument(call, 0);
  if (!a) return std::unexpected(a.error());
  if (!*a) return Value::null();
  auto b = owned_argument(call, 1);
  if (!b) return std::unexpected(b.error());
  if (!*b) return Value::null();
  auto result = Op(**a, **b);
  if (!result) return std::unexpected(result.error());
  return Value::string(geometry_to_wkt(*result, true));
}

// A single list, or text that looks like one, supplies WKT items; otherwise each argument is
// resolved on its own.
EvalResult geom_convex_hull_body(const ScalarCall& call) {
  if (call.args.empty()) return fail("geom_convex_hull() requires at least 1 argument");
  std::vector<Geometry> collected;
  if (call.args.size() == 1) {
    auto v = argument(call, 0);
    if (!v) return v;
    std::optional<Value::List> items;
    if (v->is(ValueKind::List)) items = v->as_list();
    else if (v->is(ValueKind::String) && v->as_string().starts_with('[') && v->as_string().ends_with(']'))
      items = parse_list_literal_text(*v);
    if (items) {
      for (const Value& item : *items) {
        // Items that are not text or do not parse are passed over, so ['POINT(0 0)', 5, 'POINT(1
        // 1)'] hulls two points.
        if (!item.is(ValueKind::String)) continue;
        if (auto g = parse_wkt(item.as_string())) collected.push_back(std::move(*g));
      }
    }
  }
  // Also reached when a single list gave nothing. owned_geometry_of does not take a List, so an
  // empty list ends in its error and not in null.
  if (collected.empty()) {
    for (std::size_t i = 0; i < call.args.size(); ++i) {
      auto g = owned_argument(call, i);
      if (!g) return std::unexpected(g.error());
      if (*g) collected.push_back(std::move(**g));
    }
  }
  if (collected.empty()) return Value::null();
  auto hull = geometry_convex_hull(collected);
  if (!hull) return std::unexpected(hull.error());
  // Written under its own type, since the hull of one point is a POINT and that of points on one
  // line a LINESTRING.
  return Value::string(geometry_to_wkt(*hull));
}

// Text that does not parse is an error from owned_geometry_of, not false.
EvalResult geom_is_valid_body(const ScalarCall& call) {
  if (call.args.size() != 1) return fail("geom_is_valid() requires 1 argument");
  auto g = owned_argument(call, 0);
  if (!g) return std::unexpected(g.error());
  if (!*g) return Value::null();
  return Value::boolean(geometry_is_valid(**g));
}

// A Point is accepted here and measured as a point geometry, unlike in perimeter().
EvalResult geom_length_body(const ScalarCall& call) {
  if (call.args.size() != 1) return fail("geom_length() requires 1 argument");
  auto g = owned_argument(call, 0);
  if (!g) return std::unexpected(g.error());
  if (!*g) return Value::null();
  return Value::float64(geometry_length(**g));
}

// The array size must match the number of rows, and a new row goes in at its place by name.
constexpr std::array<ScalarFunction, 16> kSpatialFunctions{{
    {"area", area_body},
    {"centroid", centroid_body},
    {"contains", contains_body},
    {"distance", distance_body},
    {"geom_buffer", geom_buffer_body},
    {"geom_convex_hull", geom_convex_hull_body},
    {"geom_difference", overlay_body<geometry_difference>},
    {"geom_intersection", overlay_body<geometry_intersection>},
    {"geom_is_valid", geom_is_valid_body},
    {"geom_length", geom_length_body},
    {"geom_union", overlay_body<geometry_union>},
    {"intersects", intersects_body},
    {"latitude", coordinate_body<true>},
    {"longitude", coordinate_body<false>},
    {"perimeter", perimeter_body},
    {"point", point_body},
}};
// Equal names would pass this check, so uniqueness has to be kept by hand.
static_assert(std::ranges::is_sorted(kSpatialFunctions, {}, &ScalarFunction::name), "the lookup is a binary search");

}  // namespace

ScalarFunctionFamily spatial_functions() noexcept { return kSpatialFunctions; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
