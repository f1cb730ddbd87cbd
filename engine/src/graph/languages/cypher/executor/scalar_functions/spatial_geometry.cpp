/*
 * Wraps the GEOS library behind functions that take and return Geometry values: reading and
 * writing WKT, planar predicates, overlays, buffers and hulls. Each thread works through a library
 * context of its own, and finished geometries pass through own(), which attaches their release.
 * Where a function returns an Outcome, a null result from the library becomes a failure with the
 * context's last message or a fixed text. The library's x is longitude and y latitude, so the pair
 * is swapped wherever a LatLon comes out.
 */
#include "graph/languages/cypher/executor/scalar_functions/spatial_geometry.hpp"

#include <geos_c.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "graph/parallel/thread_owned.hpp"


namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// The library's reentrant interface needs a context per thread: query worker threads evaluate spatial
// predicates at once, and a context records the last error of the calls made through it.
class GeosContext {
 public:
  GeosContext() : handle_(GEOS_init_r()) {
    GEOSContext_setErrorMessageHandler_r(handle_, &GeosContext::record, this);
    GEOSContext_setNoticeMessageHandler_r(handle_, &GeosContext::ignore, nullptr);
  }
  ~GeosContext() { GEOS_finish_r(handle_); }
  // Copying is deleted because the error handler holds this object's address and the destructor
  // finishes the handle: a copy would have its messages recorded in the original and finish the
  // same handle twice.
  GeosContext(const GeosContext&) = delete;
  GeosContext& operator=(const GeosContext&) = delete;

  GEOSContextHandle_t handle() const { return handle_; }
  // Reading the message clears it, so a later failure does not repeat this one.
  std::string take_error() { return std::exchange(last_error_, {}); }

 private:
  static void record(const char* message, void* self) { static_cast<GeosContext*>(self)->last_error_ = message; }
  static void ignore(const char*, void*) {}
  GEOSContextHandle_t handle_;
  std::string last_error_;
};

GeosContext& context() { return graph::parallel::thread_owned<GeosContext>(); }

// Looks up the calling thread's context on each call; a stored handle could end up used from
// another thread.
GEOSContextHandle_t h() { return context().handle(); }

// Contexts hold only error handlers, so a geometry made on one thread may be released on another.
Geometry own(GEOSGeometry* g) {
  // Null stays null, so callers can test the result for failure.
  if (g == nullptr) return nullptr;
  // The deleter calls h() when it runs, so the release goes through the context of whichever
  // thread drops the geometry.
  return Geometry(g, [](const GEOSGeom_t* p) { GEOSGeom_destroy_r(h(), const_cast<GEOSGeom_t*>(p)); });
}

// Mean of the east-west and north-south metres per degree at a latitude.
constexpr double kMetresPerDegree = 111'320.0;

bool is_polygonal(const Geometry& g) {
  const GeometryKind kind = geometry_kind(g);
  return kind == GeometryKind::polygon || kind == GeometryKind::multi_polygon;
}

std::unexpected<Failure> not_polygonal() {
  return fail("boolean ops require polygonal input \u2014 use buffer() to convert lines/points first");
}

using Overlay = GEOSGeometry* (*)(GEOSContextHandle_t, const GEOSGeometry*, const GEOSGeometry*);

// Both operands must be polygons or multipolygons, but the result need not be: two squares that
// share only an edge intersect in a line.
Outcome<Geometry> overlay(const Geometry& a, const Geometry& b, Overlay op) {
  if (!is_polygonal(a) || !is_polygonal(b)) return not_polygonal();
  Geometry out = own(op(h(), a.get(), b.get()));
  if (!out) return fail("overlay failed: " + context().take_error());
  return out;
}

void collect_runs(const GEOSGeometry* g, std::vector<Run>& out);

void sequence_run(const GEOSCoordSequence* seq, RunKind kind, std::vector<Run>& out) {
  unsigned size = 0;
  if (seq == nullptr || !GEOSCoordSeq_getSize_r(h(), seq, &size)) return;
  Run run{kind, {}};
  run.coordinates.reserve(size);
  for (unsigned i = 0; i < size; ++i) {
    double x = 0, y = 0;
    GEOSCoordSeq_getXY_r(h(), seq, i, &x, &y);
    // The library gives x then y, so WKT POINT(10 60) is stored as LatLon{60, 10}.
    run.coordinates.push_back(LatLon{y, x});
  }
  out.push_back(std::move(run));
}

void collect_runs(const GEOSGeometry* g, std::vector<Run>& out) {
  // Empty parts are dropped at each level, so an empty geometry yields no runs.
  if (GEOSisEmpty_r(h(), g) == 1) return;
  switch (GEOSGeomTypeId_r(h(), g)) {
    case GEOS_POINT: sequence_run(GEOSGeom_getCoordSeq_r(h(), g), RunKind::point, out); break;
    case GEOS_LINESTRING:
    case GEOS_LINEARRING: sequence_run(GEOSGeom_getCoordSeq_r(h(), g), RunKind::line, out); break;
    case GEOS_POLYGON: {
      sequence_run(GEOSGeom_getCoordSeq_r(h(), GEOSGetExteriorRing_r(h(), g)), RunKind::exterior_ring, out);
      const int holes = GEOSGetNumInteriorRings_r(h(), g);
      for (int i = 0; i < holes; ++i)
        sequence_run(GEOSGeom_getCoordSeq_r(h(), GEOSGetInteriorRingN_r(h(), g, i)), RunKind::interior_ring, out);
      break;
    }
    // Multi-geometries and collections recurse into their members, so nesting flattens into one
    // list in member order.
    default: {
      const int members = GEOSGetNumGeometries_r(h(), g);
      for (int i = 0; i < members; ++i) collect_runs(GEOSGetGeometryN_r(h(), g, i), out);
    }
  }
}

void append_number(std::string& out, double v) {
  // Fixed notation can need over 300 characters, as 1e308 has 309 digits before the point.
  char buffer[400];
  // Shortest text that reads back as the same double, in fixed notation.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  if (ec != std::errc()) {
    out += "0";
    return;
  }
  out.append(buffer, end);
}

void append_sequence(std::string& out, const GEOSCoordSequence* seq) {
  unsigned size = 0;
  GEOSCoordSeq_getSize_r(h(), seq, &size);
  out += '(';
  for (unsigned i = 0; i < size; ++i) {
    double x = 0, y = 0;
    GEOSCoordSeq_getXY_r(h(), seq, i, &x, &y);
    if (i) out += ',';
    append_number(out, x);
    out += ' ';
    append_number(out, y);
  }
  out += ')';
}

void append_polygon_body(std::string& out, const GEOSGeometry* g) {
  out += '(';
  append_sequence(out, GEOSGeom_getCoordSeq_r(h(), GEOSGetExteriorRing_r(h(), g)));
  const int holes = GEOSGetNumInteriorRings_r(h(), g);
  for (int i = 0; i < holes; ++i) {
    out += ',';
    append_sequence(out, GEOSGeom_getCoordSeq_r(h(), GEOSGetInteriorRingN_r(h(), g, i)));
  }
  out += ')';
}

// Declared ahead because append_wkt and append_members call each other, which lets collections
// nest.
void append_wkt(std::string& out, const GEOSGeometry* g, bool with_keyword);

void append_members(std::string& out, const GEOSGeometry* g, bool members_with_keyword) {
  out += '(';
  const int n = GEOSGetNumGeometries_r(h(), g);
  for (int i = 0; i < n; ++i) {
    if (i) out += ',';
    append_wkt(out, GEOSGetGeometryN_r(h(), g, i), members_with_keyword);
  }
  out += ')';
}

std::string_view keyword(int type) {
  switch (type) {
    case GEOS_POINT: return "POINT";
    case GEOS_LINESTRING:
    case GEOS_LINEARRING: return "LINESTRING";
    case GEOS_POLYGON: return "POLYGON";
    case GEOS_MULTIPOINT: return "MULTIPOINT";
    case GEOS_MULTILINESTRING: return "MULTILINESTRING";
    case GEOS_MULTIPOLYGON: return "MULTIPOLYGON";
    default: return "GEOMETRYCOLLECTION";
  }
}

// Members of a multi-geometry go without a keyword, since the outer one gives their type:
// MULTILINESTRING((0 0,1 1),(2 2,3 3)).
void append_wkt(std::string& out, const GEOSGeometry* g, bool with_keyword) {
  const int type = GEOSGeomTypeId_r(h(), g);
  if (with_keyword) out += keyword(type);
  if (GEOSisEmpty_r(h(), g) == 1) {
    out += " EMPTY";
    return;
  }
  switch (type) {
    case GEOS_POINT:
    case GEOS_LINESTRING:
    case GEOS_LINEARRING: append_sequence(out, GEOSGeom_getCoordSeq_r(h(), g)); break;
    case GEOS_POLYGON: append_polygon_body(out, g); break;
    // Members of a collection may differ in type, so each keeps its keyword:
    // GEOMETRYCOLLECTION(POINT(1 2),LINESTRING(0 0,1 1)).
    case GEOS_GEOMETRYCOLLECTION: append_members(out, g, true); break;
    case GEOS_MULTIPOINT: {
      out += '(';
      const int n = GEOSGetNumGeometries_r(h(), g);
      for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        std::string point;
        append_sequence(point, GEOSGeom_getCoordSeq_r(h(), GEOSGetGeometryN_r(h(), g, i)));
        // Strips the parentheses that append_sequence adds, so (1 2) becomes 1 2 and the whole
        // reads MULTIPOINT(1 2,3 4).
        out += point.substr(1, point.size() - 2);
      }
      out += ')';
      break;
    }
    default: append_members(out, g, false);
  }
}

}  // namespace

// A linear ring counts as a line, and a type not listed counts as a collection.
GeometryKind geometry_kind(const Geometry& g) {
  switch (GEOSGeomTypeId_r(h(), g.get())) {
    case GEOS_POINT: return GeometryKind::point;
    case GEOS_LINESTRING:
    case GEOS_LINEARRING: return GeometryKind::line_string;
    case GEOS_POLYGON: return GeometryKind::polygon;
    case GEOS_MULTIPOINT: return GeometryKind::multi_point;
    case GEOS_MULTILINESTRING: return GeometryKind::multi_line_string;
    case GEOS_MULTIPOLYGON: return GeometryKind::multi_polygon;
    default: return GeometryKind::collection;
  }
}

Outcome<Geometry> parse_wkt(std::string_view text) {
  // The reader needs a null-terminated string, which a string_view need not be.
  const std::string owned(text);
  GEOSWKTReader* reader = GEOSWKTReader_create_r(h());
  GEOSGeometry* parsed = GEOSWKTReader_read_r(h(), reader, owned.c_str());
  GEOSWKTReader_destroy_r(h(), reader);
  if (parsed == nullptr) return fail("Invalid WKT: " + context().take_error());
  Geometry g = own(parsed);
  // Only x and y take part; a third ordinate is dropped by writing the geometry back in two dimensions.
  if (GEOSHasZ_r(h(), g.get()) == 1 || GEOSGeom_getCoordinateDimension_r(h(), g.get()) > 2) {
    GEOSWKBWriter* writer = GEOSWKBWriter_create_r(h());
    GEOSWKBWriter_setOutputDimension_r(h(), writer, 2);
    std::size_t size = 0;
    unsigned char* wkb = GEOSWKBWriter_write_r(h(), writer, g.get(), &size);
    GEOSWKBWriter_destroy_r(h(), writer);
    GEOSWKBReader* wkb_reader = GEOSWKBReader_create_r(h());
    // A failed write leaves wkb null, which skips the read and the free and ends in the same error
    // return.
    GEOSGeometry* flat = wkb ? GEOSWKBReader_read_r(h(), wkb_reader, wkb, size) : nullptr;
    GEOSWKBReader_destroy_r(h(), wkb_reader);
    if (wkb) GEOSFree_r(h(), wkb);
    if (flat == nullptr) return fail("Invalid WKT: " + context().take_error());
    g = own(flat);
  }
  return g;
}

Geometry point_geometry(double x, double y) { return own(GEOSGeom_createPointFromXY_r(h(), x, y)); }

// None for an empty geometry, which has no extent, and when the library fails.
std::optional<Bounds> geometry_bounds(const Geometry& g) {
  if (GEOSisEmpty_r(h(), g.get()) == 1) return std::nullopt;
  Bounds b;
  if (!GEOSGeom_getExtent_r(h(), g.get(), &b.min_x, &b.min_y, &b.max_x, &b.max_y)) return std::nullopt;
  return b;
}

// The library answers 1 for true, 0 for false and 2 for an exception; comparing with 1 makes a
// failed test read as false.
bool geometry_intersects(const Geometry& a, const Geometry& b) { return GEOSIntersects_r(h(), a.get(), b.get()) == 1; }

// A point that lies only on a polygon's boundary is not contained, since the interiors must meet.
bool geometry_contains(const Geometry& container, const Geometry& item) {
  return GEOSContains_r(h(), container.get(), item.get()) == 1;
}

bool geometry_is_valid(const Geometry& g) { return GEOSisValid_r(h(), g.get()) == 1; }

Outcome<LatLon> geometry_centroid(const Geometry& g) {
  const auto refused = [] { return fail("Could not calculate centroid for geometry"); };
  // The centroid of an empty geometry is an empty point, which has no coordinates to read.
  if (GEOSisEmpty_r(h(), g.get()) == 1) return refused();
  const Geometry c = own(GEOSGetCentroid_r(h(), g.get()));
  double x = 0, y = 0;
  if (!c || GEOSisEmpty_r(h(), c.get()) == 1 || !GEOSGeomGetX_r(h(), c.get(), &x) || !GEOSGeomGetY_r(h(), c.get(), &y))
    return refused();
  return LatLon{y, x};
}

Outcome<LatLon> closest_point(const Geometry& g, double x, double y) {
  const auto refused = [] { return fail("Cannot determine closest point"); };
  if (GEOSisEmpty_r(h(), g.get()) == 1) return refused();
  const Geometry target = point_geometry(x, y);
  GEOSCoordSequence* pair = GEOSNearestPoints_r(h(), g.get(), target.get());
  if (pair == nullptr) return refused();
  double cx = 0, cy = 0;
  // Index 0 is the point on g, the first geometry passed; index 1 lies on the target. The caller
  // owns the sequence and destroys it after reading.
  GEOSCoordSeq_getXY_r(h(), pair, 0, &cx, &cy);
  GEOSCoordSeq_destroy_r(h(), pair);
  return LatLon{cy, cx};
}

Outcome<Geometry> geometry_union(const Geometry& a, const Geometry& b) { return overlay(a, b, GEOSUnion_r); }
Outcome<Geometry> geometry_intersection(const Geometry& a, const Geometry& b) { return overlay(a, b, GEOSIntersection_r); }
Outcome<Geometry> geometry_difference(const Geometry& a, const Geometry& b) { return overlay(a, b, GEOSDifference_r); }

Outcome<Geometry> geometry_buffer(const Geometry& g, double meters) {
  if (meters < 0) return fail("buffer(): negative distances are not supported");
  const GeometryKind kind = geometry_kind(g);
  if (kind == GeometryKind::multi_point || kind == GeometryKind::collection)
    return fail("buffer(): unsupported geometry type");
  double per_degree = kMetresPerDegree;
  if (const auto c = geometry_centroid(g)) {
    // At latitude 60 the cosine is 0.5, so a degree counts as 111320 * 1.5 / 2 = 83490 metres and
    // a width of 1000 metres becomes about 0.01198 degrees. The floor of 1e-12 keeps the cosine
    // term positive at the poles. Without a centroid the equator's value of 111320 stays.
    per_degree = kMetresPerDegree * (std::max(std::cos(c->lat * std::numbers::pi / 180.0), 1e-12) + 1.0) / 2.0;
  }
  // Eight segments stand for a quarter circle, so a buffered point is a polygon of 32 sides.
  Geometry out = own(GEOSBuffer_r(h(), g.get(), meters / per_degree, 8));
  if (!out) return fail("buffer failed: " + context().take_error());
  return out;
}

// A convex hull depends on vertices alone, so geometries of mixed kinds are broken into points
// through geometry_runs.
Outcome<Geometry> geometry_convex_hull(std::span<const Geometry> geometries) {
  std::vector<GEOSGeometry*> points;
  for (const Geometry& g : geometries) {
    for (const Run& run : geometry_runs(g))
      for (const LatLon& c : run.coordinates) points.push_back(GEOSGeom_createPointFromXY_r(h(), c.lon, c.lat));
  }
  // Reached for an empty span and when all geometries are empty, since those give no runs.
  if (points.empty()) return fail("convex_hull(): no points to hull");
  // The collection takes ownership of the points.
  const Geometry all = own(GEOSGeom_createCollection_r(h(), GEOS_MULTIPOINT, points.data(),
                                                       static_cast<unsigned>(points.size())));
  Geometry hull = own(GEOSConvexHull_r(h(), all.get()));
  if (!hull) return fail("convex_hull(): " + context().take_error());
  return hull;
}

std::vector<Run> geometry_runs(const Geometry& g) {
  std::vector<Run> out;
  collect_runs(g.get(), out);
  return out;
}

std::string geometry_to_wkt(const Geometry& g, bool as_multipolygon) {
  std::string out;
  // A lone polygon is wrapped as a multipolygon of one member, hence the extra parentheses:
  // MULTIPOLYGON(((0 0,1 0,1 1,0 0))).
  if (as_multipolygon && GEOSGeomTypeId_r(h(), g.get()) == GEOS_POLYGON) {
    out += "MULTIPOLYGON";
    if (GEOSisEmpty_r(h(), g.get()) == 1) return out + " EMPTY";
    out += '(';
    append_polygon_body(out, g.get());
    out += ')';
    return out;
  }
  // An empty result of another type, such as an empty line, is also written as an empty
  // multipolygon. A non-empty line or point falls through and keeps its own keyword.
  if (as_multipolygon && GEOSGeomTypeId_r(h(), g.get()) != GEOS_MULTIPOLYGON && GEOSisEmpty_r(h(), g.get()) == 1)
    return "MULTIPOLYGON EMPTY";
  append_wkt(out, g.get(), true);
  return out;
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
