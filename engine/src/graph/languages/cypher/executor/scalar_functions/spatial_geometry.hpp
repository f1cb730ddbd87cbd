#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "graph/languages/cypher/executor/eval_result.hpp"

// Planar geometries in the longitude (x) / latitude (y) plane, held by the geometry library (GEOS); every
// predicate, construction and the WKT reader are the library's. Measures in metres come from geodesics on the
// WGS84 ellipsoid (spatial_measures.hpp). Geometries are immutable once built and shared by reference count.
struct GEOSGeom_t;

namespace tessel::graph::languages::cypher::executor::scalar_functions {

using Geometry = std::shared_ptr<const GEOSGeom_t>;

struct Bounds {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool disjoint(const Bounds& o) const { return o.min_x > max_x || o.max_x < min_x || o.min_y > max_y || o.max_y < min_y; }
  bool holds(double x, double y) const { return min_x <= x && x <= max_x && min_y <= y && y <= max_y; }
};

enum class GeometryKind { point, line_string, polygon, multi_point, multi_line_string, multi_polygon, collection };
GeometryKind geometry_kind(const Geometry& g);

// "Invalid WKT: <reason>" for a text the reader refuses; Z and M values are dropped.
Outcome<Geometry> parse_wkt(std::string_view text);
Geometry point_geometry(double x, double y);

// None for an empty geometry.
std::optional<Bounds> geometry_bounds(const Geometry& g);

// The library's planar predicates, for every pair of kinds.
bool geometry_intersects(const Geometry& a, const Geometry& b);
// Strict: a point or part on the boundary is not contained.
bool geometry_contains(const Geometry& container, const Geometry& item);
bool geometry_is_valid(const Geometry& g);

struct LatLon {
  double lat = 0, lon = 0;
};
// The planar centroid as (lat = y, lon = x); "Could not calculate centroid for geometry" for an empty one.
Outcome<LatLon> geometry_centroid(const Geometry& g);
// The point of `g` nearest to (x, y) in the plane; "Cannot determine closest point" for an empty geometry.
Outcome<LatLon> closest_point(const Geometry& g, double x, double y);

Outcome<Geometry> geometry_union(const Geometry& a, const Geometry& b);
Outcome<Geometry> geometry_intersection(const Geometry& a, const Geometry& b);
Outcome<Geometry> geometry_difference(const Geometry& a, const Geometry& b);
// Buffered by `meters` converted to degrees at the centroid's latitude.
Outcome<Geometry> geometry_buffer(const Geometry& g, double meters);
// The hull of every coordinate of the geometries; "convex_hull(): no points to hull" when they hold none.
Outcome<Geometry> geometry_convex_hull(std::span<const Geometry> geometries);

// The coordinate sequences of the geometry: every line string and ring, each point as a one-coordinate run.
enum class RunKind { point, line, exterior_ring, interior_ring };
struct Run {
  RunKind kind;
  std::vector<LatLon> coordinates;
};
std::vector<Run> geometry_runs(const Geometry& g);

// WKT as this system writes it: POLYGON((0 0,4 0,4 4,0 4,0 0)), shortest round-trip numbers, no exponent.
// Polygonal results of the overlays and the buffer are written as MULTIPOLYGON.
std::string geometry_to_wkt(const Geometry& g, bool as_multipolygon = false);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
