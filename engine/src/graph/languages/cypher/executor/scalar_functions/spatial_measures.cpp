/*
 * Turns planar geometries into metric figures: geometry_runs splits a geometry into coordinate
 * runs, and each run adds a geodesic length or an ellipsoidal area to a total. Containment,
 * intersection, nearest point and centroid are settled in the longitude/latitude plane first, and
 * the resulting points are then measured on the ellipsoid. Geometry calls take x = longitude first
 * while geodesic calls take latitude first, so the argument order flips between the two.
 */
#include "graph/languages/cypher/executor/scalar_functions/spatial_measures.hpp"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/PolygonArea.hpp>

#include <cmath>

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// The library builds the ellipsoid's constants once, on first use, and shares them read-only.
const GeographicLib::Geodesic& wgs84() { return GeographicLib::Geodesic::WGS84(); }

// Runs of zero or one coordinate never enter the loop and give 0, so point runs add nothing to a
// length.
double run_length(const Run& run) {
  double total = 0;
  for (std::size_t i = 1; i < run.coordinates.size(); ++i) {
    const LatLon& a = run.coordinates[i - 1];
    const LatLon& b = run.coordinates[i];
    total += geodesic_distance(a.lat, a.lon, b.lat, b.lon);
  }
  return total;
}

double ring_area(const Run& ring) {
  GeographicLib::PolygonArea polygon(wgs84());
  // A closed ring repeats its first coordinate; the accumulator closes the polygon itself.
  const std::size_t n = ring.coordinates.size();
  // The n > 1 test keeps front() and back() off an empty run. A square stored as 5 coordinates
  // hands 4 vertices to the accumulator.
  const std::size_t distinct = n > 1 && ring.coordinates.front().lat == ring.coordinates.back().lat &&
                                       ring.coordinates.front().lon == ring.coordinates.back().lon
                                   ? n - 1
                                   : n;
  for (std::size_t i = 0; i < distinct; ++i) polygon.AddPoint(ring.coordinates[i].lat, ring.coordinates[i].lon);
  double perimeter = 0, area = 0;
  // The arguments ask for no reversal and a signed result: a clockwise ring comes back negative
  // instead of as the rest of the earth's surface, and fabs then drops the direction.
  polygon.Compute(false, true, perimeter, area);
  return std::fabs(area);
}

}  // namespace

double geodesic_distance(double lat1, double lon1, double lat2, double lon2) {
  double s12 = 0;
  wgs84().Inverse(lat1, lon1, lat2, lon2, s12);
  return s12;
}

Outcome<double> geometry_area(const Geometry& g) {
  const GeometryKind kind = geometry_kind(g);
  if (kind != GeometryKind::polygon && kind != GeometryKind::multi_polygon) return fail("area() requires a polygon geometry");
  double total = 0;
  // Relies on ring_area being non-negative whatever the ring's direction: an exterior of 100 with
  // a hole of 10 gives 90.
  for (const Run& r : geometry_runs(g)) total += (r.kind == RunKind::interior_ring ? -1.0 : 1.0) * ring_area(r);
  return total;
}

Outcome<double> geometry_perimeter(const Geometry& g) {
  const GeometryKind kind = geometry_kind(g);
  if (kind != GeometryKind::line_string && kind != GeometryKind::polygon && kind != GeometryKind::multi_line_string &&
      kind != GeometryKind::multi_polygon)
    return fail("perimeter() requires a polygon or line geometry");
  double total = 0;
  for (const Run& r : geometry_runs(g))
    if (r.kind != RunKind::interior_ring) total += run_length(r);
  return total;
}

double geometry_length(const Geometry& g) {
  double total = 0;
  for (const Run& r : geometry_runs(g)) total += run_length(r);
  return total;
}

Outcome<double> point_geometry_distance(const Geometry& g, double lat, double lon) {
  // Containment is strict, so a point on the boundary goes on to closest_point, which finds the
  // boundary there and yields a distance of about 0.
  if (geometry_contains(g, point_geometry(lon, lat))) return 0.0;
  const auto nearest = closest_point(g, lon, lat);
  if (!nearest) return std::unexpected(nearest.error());
  return geodesic_distance(lat, lon, nearest->lat, nearest->lon);
}

Outcome<double> geometry_geometry_distance(const Geometry& a, const Geometry& b) {
  // An empty geometry intersects nothing, so it reaches the centroid step and its error is
  // returned.
  if (geometry_intersects(a, b)) return 0.0;
  const auto ca = geometry_centroid(a);
  if (!ca) return std::unexpected(ca.error());
  const auto cb = geometry_centroid(b);
  if (!cb) return std::unexpected(cb.error());
  return geodesic_distance(ca->lat, ca->lon, cb->lat, cb->lon);
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
